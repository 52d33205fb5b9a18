#pragma once

#include "app/platform/view.hpp"

namespace app::platform {

// A custom box with no title: fill, border and corner radius are all that
// show.
class Box : public View {
 public:
  explicit Box(Rect frame = {}) : View(frame) {}

  Color fill() const { return fill_; }
  void set_fill(Color c) { fill_ = c, update(); }
  Color border_color() const { return border_; }
  void set_border_color(Color c) { border_ = c, update(); }
  double border_width() const { return border_width_; }
  void set_border_width(double w) { border_width_ = w, update(); }
  double corner_radius() const { return radius_; }
  void set_corner_radius(double r) { radius_ = r, update(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Color fill_ = Color::clear();
  Color border_ = Color::clear();
  double border_width_ = 0;
  double radius_ = 0;
};

}  // namespace app::platform
