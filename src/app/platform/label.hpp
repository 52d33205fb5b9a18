#pragma once

#include <QFont>

#include <optional>

#include "app/platform/attributed_text.hpp"
#include "app/platform/view.hpp"

namespace app::platform {

// A line of text that cannot be edited or selected and always shows the
// arrow cursor.
class Label : public View {
 public:
  explicit Label(const QString& text = {}, Rect frame = {});

  QString text() const { return attributed_ ? attributed_->string() : text_; }
  void set_text(const QString& text) { text_ = text, attributed_.reset(), update(); }
  const std::optional<AttributedString>& attributed_text() const { return attributed_; }
  void set_attributed_text(AttributedString s) { attributed_ = std::move(s), update(); }
  QFont label_font() const { return font_; }
  void set_label_font(const QFont& f) { font_ = f, update(); }
  Color text_color() const { return color_; }
  void set_text_color(Color c) { color_ = c, update(); }
  TextAlignment alignment() const { return alignment_; }
  void set_alignment(TextAlignment a) { alignment_ = a, update(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  std::optional<AttributedString> attributed_;
  QFont font_;
  Color color_{0, 0, 0, 1};
  TextAlignment alignment_ = TextAlignment::Natural;
};

}  // namespace app::platform
