#pragma once

#include <cstdint>

namespace app::platform {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// A frame in points: origin at the bottom left of the parent unless the
// parent is flipped, as doubles so fractional layouts survive resizes.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  Point origin() const { return {x, y}; }
  Size size() const { return {width, height}; }
  double max_x() const { return x + width; }
  double max_y() const { return y + height; }
  // Example: Rect{10, 10, 20, 20}.inset(-8) is {2, 2, 36, 36}.
  Rect inset(double d) const { return {x + d, y + d, width - 2 * d, height - 2 * d}; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Autoresizing flags; a view's mask is their sum.
namespace mask {
inline constexpr unsigned min_x = 1;
inline constexpr unsigned width = 2;
inline constexpr unsigned max_x = 4;
inline constexpr unsigned min_y = 8;
inline constexpr unsigned height = 16;
inline constexpr unsigned max_y = 32;

inline constexpr unsigned fill = width | height;                    // 18
inline constexpr unsigned centred = min_x | max_x | min_y | max_y;  // 45
inline constexpr unsigned top_strip = width | min_y;                // 10
inline constexpr unsigned top_right = min_x | min_y;                // 9
inline constexpr unsigned right_column = min_x | height;            // 17
}  // namespace mask

// The frame a view gets when its parent goes from `old_parent` to
// `new_parent`. On each axis the change is shared by the flexible parts
// (margin before, size, margin after) in proportion to their current
// lengths, or evenly when those are all zero; no flexible part pins the
// view to the origin side.
// Example: a centred (45) frame {320, 265, 540, 250} in a 1180x780 parent
// becomes {160, 175, 540, 250} in 860x600: both margins were equal, so each
// takes half of the -320 and -180.
Rect autoresize(const Rect& frame, unsigned autoresizing_mask, Size old_parent, Size new_parent);

}  // namespace app::platform
