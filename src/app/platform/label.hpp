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
class Label : public View {
 public:
  explicit Label(const QString& text = {}, Rect frame = {});
  ~Label() override;

  QString text() const { return attributed_ ? attributed_->string() : text_; }
  void set_text(const QString& text) { text_ = text, attributed_.reset(), changed(); }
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

  // The text as the label draws it at its width: plain text, its control
  // characters made visible, isolated, cut with "…" when it truncates.
  QString shown_text() const;

  // The height the text needs when the label is `width` wide, whole
  // points rounded up; the layout is kept for drawing at that width.
  double height_for_width(double width) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void changed();
  // The laid-out text for a label `width` wide; rebuilt only when the text,
  // its look or the width changed.
  QTextDocument& layout(double width) const;

  QString text_;
  std::optional<AttributedString> attributed_;
  QFont font_;
  Color color_{0, 0, 0, 1};
  TextAlignment alignment_ = TextAlignment::Natural;
  bool truncates_tail_ = false;
  mutable std::unique_ptr<QTextDocument> doc_;
  mutable double doc_width_ = -1;
};

}  // namespace app::platform
