#pragma once

#include <QFont>

#include <memory>
#include <optional>

#include "app/platform/attributed_text.hpp"
#include "app/platform/view.hpp"

class QTextDocument;

namespace app::platform {

// A line of text that cannot be edited or selected and always shows the
// arrow cursor. Clicks go through it to the views beneath (a label over a
// row button never takes the row's click); its tooltip still shows.
// Lines wrap at word boundaries inside the frame. The text is plain text
// whatever it holds (plain_text.hpp): it never breaks a line of its own.
// A text with more lines than the frame's height holds ends its last whole
// line with "…" (one line, or none, is shown whole even where the font's
// line is taller than the frame: it is drawn from the frame's top and past
// its bottom, descenders and all); a cut text, here or by `truncates_tail`,
// says the whole in its tooltip unless the label was given one of its own.
class Label : public View {
 public:
  explicit Label(const QString& text = {}, Rect frame = {});
  ~Label() override;

  // The whole text, its kept head and tail included.
  QString text() const { return attributed_ ? attributed_->string() : kept_head_ + text_ + kept_tail_; }
  void set_text(const QString& text) { set_text({}, text, {}); }
  // `text` followed by `kept_tail`, which a label that truncates its tail
  // never cuts: where the whole does not fit, `text` is cut with "…" and
  // the tail follows it whole (a mark that says whose name it is). Each is
  // isolated on its own, so a name written right to left stays before it.
  // A label that wraps cuts the whole as one text.
  void set_text(const QString& text, const QString& kept_tail) { set_text({}, text, kept_tail); }
  // The same, after `kept_head`, which is never cut either.
  // Example: "No messages with ", a long name and " yet." in a narrow
  // frame read "No messages with Zeratul the Fall… yet.".
  void set_text(const QString& kept_head, const QString& text, const QString& kept_tail) {
    kept_head_ = kept_head, text_ = text, kept_tail_ = kept_tail, attributed_.reset(), changed();
  }
  const std::optional<AttributedString>& attributed_text() const { return attributed_; }
  void set_attributed_text(AttributedString s) { attributed_ = std::move(s), changed(); }
  QFont label_font() const { return font_; }
  void set_label_font(const QFont& f) { font_ = f, changed(); }
  Color text_color() const { return color_; }
  void set_text_color(Color c) { color_ = c, changed(); }
  TextAlignment alignment() const { return alignment_; }
  void set_alignment(TextAlignment a) { alignment_ = a, changed(); }
  // One line cut with "…" where it would pass the frame's right edge,
  // instead of wrapping (a name whose whole text is in its tooltip).
  bool truncates_tail() const { return truncates_tail_; }
  void set_truncates_tail(bool on) { truncates_tail_ = on, changed(); }
  // For a fixed text whose tooltip says something else: where the text
  // would not fit the frame in the label's font, it is drawn smaller, down
  // to three quarters of the size, rather than cut.
  void set_shrinks_to_fit(bool on) { shrinks_to_fit_ = on, changed(); }

  // The text as the label draws it at its width: plain text, its control
  // characters made visible, isolated, cut with "…" when it does not fit.
  QString shown_text() const;
  // The font the text is drawn in: the label's, or smaller where it
  // shrinks to fit.
  QFont shown_font() const;
  // The text did not fit and was cut.
  bool cut() const;
  // The tooltip given, or else the whole text while it is cut.
  QString tool_tip() const override;

  // The width the text may take: the frame's, less the clear cells at its
  // sides.
  double text_width() const;

  // The height the text needs when the label is `width` wide, whole
  // points rounded up.
  double height_for_width(double width) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void frame_did_change() override;
  QMargins projection_outset() const override;

 private:
  void changed();
  // A line taller than the frame is drawn past its bottom: the widget
  // reaches that far below the frame.
  void update_overhang();
  // Writes `head`, `shown` (the label's text, or a cut of it) and `tail`
  // into `doc` in `font`, each isolated.
  void write(QTextDocument& doc, const QString& head, const QString& shown, const QString& tail, const QFont& font,
             double text_width) const;
  // The text cut with "…" to leave room for the kept head and tail within
  // `text_width`, as the label shows it (its controls made visible); the
  // text itself when the whole fits.
  QString cut_between(double text_width) const;
  // The laid-out text for the label at `width` and its frame's height;
  // rebuilt only when the text, its look or the size changed.
  QTextDocument& layout(double width) const;

  QString kept_head_;
  QString text_;
  QString kept_tail_;
  std::optional<AttributedString> attributed_;
  QFont font_;
  Color color_{0, 0, 0, 1};
  TextAlignment alignment_ = TextAlignment::Natural;
  bool truncates_tail_ = false;
  bool shrinks_to_fit_ = false;
  mutable std::unique_ptr<QTextDocument> doc_;
  mutable double doc_width_ = -1;
  mutable double doc_height_ = -1;
  mutable bool cut_ = false;
  mutable QFont shown_font_;
  // What the first line passes the frame's bottom by, in whole pixels.
  int overhang_ = 0;
};

}  // namespace app::platform
