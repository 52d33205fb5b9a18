#pragma once

#include <QLineEdit>
#include <QTimer>

#include <functional>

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

// The key commands a field hands to its delegate first.
enum class TextCommand { MoveUp, MoveDown, InsertNewline, CancelOperation, InsertTab };

struct TextFieldDelegate {
  std::function<void()> began_editing;
  std::function<void()> ended_editing;
  std::function<void()> changed;
  // True when the delegate handled the command.
  std::function<bool(TextCommand)> command;
};

class TextField;

// The line editor inside a TextField; it paints its own caret so the caret's
// shape can follow the CaretShaper.
class CaretLineEdit : public QLineEdit {
 public:
  explicit CaretLineEdit(TextField* owner);
  // The caret rectangle as last painted (empty while not shown).
  QRectF painted_caret() const { return painted_caret_; }
  // The rectangle the caret would span without shaping.
  QRectF line_caret() const;
  void set_caret_on(bool on) { caret_on_ = on, update(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  bool offer(TextCommand command);

  TextField* owner_;
  QTimer blink_;
  bool caret_on_ = true;
  QRectF painted_caret_;
};

// An editable single-line text field without bezel or background.
class TextField : public View {
 public:
  explicit TextField(Rect frame = {});

  QString text() const { return edit_->text(); }
  void set_text(const QString& t) { edit_->setText(t); }
  void set_font(const QFont& f) { edit_->setFont(f); }
  QFont field_font() const { return edit_->font(); }
  void set_text_color(Color c);
  // The placeholder's text and colour (its first run).
  void set_placeholder(const AttributedString& s);
  const AttributedString& placeholder() const { return placeholder_; }
  void set_enabled(bool on) { edit_->setEnabled(on); }
  bool is_enabled() const { return edit_->isEnabled(); }
  void set_delegate(TextFieldDelegate d) { delegate_ = std::move(d); }
  const TextFieldDelegate& delegate() const { return delegate_; }
  void set_on_action(std::function<void()> f) { on_action_ = std::move(f); }
  void set_caret_shaper(const CaretShaper* s) { shaper_ = s, edit_->update(); }
  const CaretShaper* caret_shaper() const { return shaper_; }
  CaretLineEdit* line_edit() const { return edit_; }
  void focus() { edit_->setFocus(Qt::OtherFocusReason); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class CaretLineEdit;
  CaretLineEdit* edit_;
  AttributedString placeholder_;
  TextFieldDelegate delegate_;
  std::function<void()> on_action_;
  const CaretShaper* shaper_ = nullptr;
};

}  // namespace app::platform
