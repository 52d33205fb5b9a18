#pragma once

#include "app/desktop/controls/resources.hpp"
#include "app/platform/view.hpp"

namespace app::desktop {

// The framed background every floating card of the window is drawn on (a
// settings help bubble, a roster member's card): an outer box with the
// accent border over the whole `width` x `height`, `image` stretched
// within it 3 points in when there is one, and a thin inner frame 4 points
// in, added to `view` in that order.
void make_tooltip_background(platform::View* view, ImageRef image, double width, double height);

}  // namespace app::desktop
