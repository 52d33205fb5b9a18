/*
 * Picks the card's origin from two rectangles alone, trying the left of the anchor first.
 */
#include "app/desktop/roster/card_place.hpp"

#include <algorithm>

namespace app::desktop {
namespace {

// When lo exceeds hi, lo wins, so bounds too small for the card still keep its left and bottom
// margins.
double clamp_to(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

platform::Point tooltip_origin(platform::Rect b, platform::Rect a) {
  double x = a.x - (kCardWidth + 10);
  // With b.x 0 and a.x 200 the left try gives -96, under 8, so the card goes right.
  if (x < b.x + 8) x = clamp_to(a.max_x() + 10, b.x + 8, b.max_x() - (kCardWidth + 8));
  const double y = clamp_to(a.y + a.height / 2 - kCardHeight / 2, b.y + 8, b.max_y() - (kCardHeight + 8));
  return {x, y};
}

}  // namespace app::desktop
