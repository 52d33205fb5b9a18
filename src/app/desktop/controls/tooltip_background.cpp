/*
 * Builds a card background from stacked views, where the order of adding decides what lies on top.
 */
#include "app/desktop/controls/tooltip_background.hpp"

#include "app/desktop/controls/builders.hpp"
#include "app/platform/image_view.hpp"

namespace app::desktop {

using platform::Color;
using platform::View;

void make_tooltip_background(View* view, ImageRef image, double w, double h) {
  auto* outer = make_solid_box({0, 0, w, h});
  outer->set_fill({0.005, 0.025, 0.052, 0.99});
  outer->set_border_color({0.2, 0.66, 0.94, 1});
  outer->set_border_width(2);
  outer->set_corner_radius(1);
  view->add_subview(outer);
  // Without an image the outer box's own fill shows. For a 200 x 100 card the image is 194 x 94.
  if (image) {
    auto* fill = new platform::ImageView({3, 3, w - 6, h - 6}, image);
    fill->set_scaling(platform::ImageScaling::AxesIndependently);
    fill->set_alpha(0.82);
    view->add_subview(fill);
  }
  // The clear fill keeps the image visible beneath this frame.
  auto* inner = make_solid_box({4, 4, w - 8, h - 8});
  inner->set_fill(Color::clear());
  inner->set_border_color({0.08, 0.3, 0.46, 0.9});
  inner->set_border_width(1);
  inner->set_corner_radius(0);
  view->add_subview(inner);
}

}  // namespace app::desktop
