#pragma once

#include "app/platform/geometry.hpp"

// Where the member card goes beside the row or name it describes. Pure;
// main thread like its callers.
namespace app::desktop {

// The member card's size and the gap it keeps.
inline constexpr double kCardWidth = 286;
inline constexpr double kCardHeight = 152;
// Where the card's bottom-left corner goes for an anchor in content bounds
// `bounds`: left of the anchor when it fits with an 8-point margin, else
// right of it; centred on the anchor's height; never within 8 points of an
// edge. Example: bounds (0, 0, 1180, 780), anchor (864, 400, 288, 52) gives
// (568, 350).
platform::Point tooltip_origin(platform::Rect bounds, platform::Rect anchor);

}  // namespace app::desktop
