#pragma once

#include <QClipboard>
#include <QLineEdit>
#include <QPixmap>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <optional>

#include "app/platform/attributed_text.hpp"
#include "app/platform/view.hpp"

namespace app::platform {

// Decides where the caret is drawn: given the rectangle the text system asks
// for (top-left origin, y growing downwards) and the field's font.
class CaretShaper {
 public:
  virtual ~CaretShaper() = default;
  virtual QRectF shape(const QRectF& rect, const QFont& font) const = 0;
};

class TextField;
class LineValidator;

// The text as one line, as a one-line field draws it: each line break (CR
// LF as one), tab and other control character (DEL and the C1 controls
// among them) becomes a space, and half a surrogate pair, which stands for
// no character, the replacement character U+FFFD.
// Example: "a\r\nb\tc\u007Fd" gives "a b c d".
QString one_line(const QString& text);

// The longest beginning of `text`, in whole letters (grapheme clusters),
// of at most `room` Unicode scalar values.
// Example: "abe\u0301c" (an e with a combining accent) gives "ab" in a
// room of 3 and "abe\u0301" in a room of 4.
QString leading_characters(const QString& text, std::size_t room);

// The window's side of the field editor: a window implementing this hands
// its fields the one editor they all draw their caret with, unless a field
// was given a shaper of its own.
class FieldEditorSource {
 public:
  virtual ~FieldEditorSource() = default;
  virtual const CaretShaper* field_editor_for(const TextField& field) = 0;
};

// The key commands a field hands to its delegate first.
enum class TextCommand { MoveUp, MoveDown, InsertNewline, CancelOperation, InsertTab };

struct TextFieldDelegate {
  std::function<void()> began_editing;
  std::function<void()> ended_editing;
  std::function<void()> changed;
  // True when the delegate handled the command.
  std::function<bool(TextCommand)> command;
};

// The line editor inside a TextField; it paints its own caret so the caret's
// shape can follow the CaretShaper.
class CaretLineEdit : public QLineEdit {
 public:
  explicit CaretLineEdit(TextField* owner);
  // The caret rectangle as last painted (empty while not shown).
  QRectF painted_caret() const { return painted_caret_; }
  // The rectangle the caret would span without shaping.
  QRectF line_caret() const;
  // Shows or hides the caret, drawing again only its few pixels and what
  // lies under them.
  void set_caret_on(bool on);
  // Pastes the clipboard's text (`mode`: the selection clipboard for the
  // middle button) as one line, as much of it as the field's bound leaves
  // room for in whole letters, in place of the selection, as an undo step
  // of its own; when some of it did not fit, the field says why. The paste
  // key, the field's menu, the Edit menu and the middle button paste so,
  // and a drop takes text the same way.
  void paste_line(QClipboard::Mode mode = QClipboard::Clipboard);
  // Holds the line the field shows: it stays marked (selected), also while
  // the field does not have the keyboard, and the next line typed, pasted
  // or composed there takes its place rather than joining it. Any other
  // edit or move of the user's in it (a key that moves the caret, a click
  // in it, an undo) or a text the program sets ends the hold, as does a
  // line that takes its place. An empty field holds nothing.
  void hold_line();
  bool holds_line() const { return held_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool event(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // A drop inserts what fits, as a paste does; when only part of it fits
  // it is taken as a copy, so the source keeps all it had, and when
  // nothing fits (or the source allows only a move) it is refused.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  bool offer(TextCommand command);
  // `text` as one line, cut to what the bound leaves room for beside
  // `kept` characters; `cut` tells whether some did not fit.
  QString fitting_line(const QString& text, std::size_t kept, bool& cut) const;
  // What a drop would bring: the text that fits, whether some was cut, and
  // how the drop is answered (none: refused).
  struct DropAnswer {
    bool offered = false;
    QString line;
    bool cut = false;
    std::optional<Qt::DropAction> action;
  };
  DropAnswer answer_drop(const QDropEvent& drop) const;
  bool moves_within(const QDropEvent& drop) const;
  // Ends the undo step under way, so that the next edit is one of its own.
  void separate_edit();
  // Inserts `line` in place of the selection as an undo step of its own.
  void insert_as_step(const QString& line);
  // The caret as it would be drawn now.
  QRectF shaped_caret() const;
  // Where a blink draws: the caret drawn last, the one of now and Qt's own
  // caret rectangle.
  QRect blink_area() const;
  // Takes the editor's own drawing, without the caret, into `drawn_`.
  void take_drawing();

  TextField* owner_;
  QTimer blink_;
  bool caret_on_ = true;
  QRectF painted_caret_;
  // The editor's drawing without the caret (text or placeholder) as it
  // stands, or null once something may have changed it: a blink draws its
  // few pixels from it instead of laying the text out again.
  QPixmap drawn_;
  bool taking_drawing_ = false;
  // The line shown is held (`held_text_`), selected also without the
  // keyboard; `keeping_hold_` while the field selects it again.
  bool held_ = false;
  QString held_text_;
  bool keeping_hold_ = false;
  // The hold ends once the text changes, or the user moves in it.
  void check_hold();
};

// An editable single-line text field without bezel or background. It holds
// one line, as it shows it: line breaks, tabs and other control characters
// that the user brings in (a paste, a drop, an input method's text) become
// spaces.
class TextField : public View {
 public:
  explicit TextField(Rect frame = {});

  QString text() const { return edit_->text(); }
  // Kept as it is: the one-line rule and the bound are for what comes in
  // by the user.
  void set_text(const QString& t);
  void set_font(const QFont& f);
  QFont field_font() const { return edit_->font(); }
  void set_text_color(Color c);
  // The placeholder's text and colour (its first run).
  void set_placeholder(const AttributedString& s);
  const AttributedString& placeholder() const { return placeholder_; }
  // The field holds at most `characters` Unicode scalar values (0: no
  // bound): an edit that would pass the bound, a keystroke say, is refused
  // whole, and `why` shows as a note at the field; a paste or a drop
  // inserts what fits in whole letters, with the note when some did not.
  // Nothing the field holds is ever cut, the clipboard stays as it was, and
  // a drag's source keeps what the field did not take.
  void set_max_characters(std::size_t characters, QString why);
  std::size_t max_characters() const { return max_characters_; }
  void set_enabled(bool on) { edit_->setEnabled(on); }
  bool is_enabled() const { return edit_->isEnabled(); }
  void set_delegate(TextFieldDelegate d) { delegate_ = std::move(d); }
  const TextFieldDelegate& delegate() const { return delegate_; }
  void set_on_action(std::function<void()> f) { on_action_ = std::move(f); }
  // A shaper of the field's own; without one the field asks its window.
  void set_caret_shaper(const CaretShaper* s) { shaper_ = s, edit_->update(); }
  // The shaper the caret is drawn with: the field's own or its window's.
  const CaretShaper* caret_shaper() const;
  CaretLineEdit* line_edit() const { return edit_; }
  // The line shown stays marked and the next line typed takes its place
  // (CaretLineEdit::hold_line).
  void hold_line() { edit_->hold_line(); }
  bool holds_line() const { return edit_->holds_line(); }
  void focus() { edit_->setFocus(Qt::OtherFocusReason); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // A frame as tall as the font's line would clip accents and descenders
  // that reach past it, and the line editor keeps a margin of its own: the
  // editor gets room above and below, its line staying centred on the frame.
  QMargins projection_outset() const override { return {0, glyph_room_, 0, glyph_room_}; }

 private:
  friend class CaretLineEdit;
  friend class LineValidator;
  int glyph_room_ = 0;
  CaretLineEdit* edit_;
  AttributedString placeholder_;
  TextFieldDelegate delegate_;
  std::function<void()> on_action_;
  const CaretShaper* shaper_ = nullptr;
  std::size_t max_characters_ = 0;
  // What the field says when it refuses an edit past its bound.
  QString note_;
  // The program is setting the text.
  bool setting_text_ = false;
};

}  // namespace app::platform
