#pragma once

#include <QPointer>

#include <cstdint>

#include "app/platform/animation.hpp"
#include "app/platform/scroll_view.hpp"

namespace app::desktop {

// Fades and slides, with the window's argument order.
void animate_alpha(platform::View* view, platform::Completion done, double alpha, double seconds);
void animate_frame(platform::View* view, platform::Rect frame, double seconds);

// Where a scroll view was, whether it was at the end, and whether it was
// not scrolled at all (a document that fits is at both).
struct ScrollSnapshot {
  platform::Point origin;
  bool pinned = false;
  bool at_start = false;
  friend bool operator==(const ScrollSnapshot&, const ScrollSnapshot&) = default;
};

// Pinned when the visible part reaches to within 4 points of the
// document's end; at the start when its origin is the document's. Example:
// a visible bottom 3 points short is pinned, 5 points short is not.
ScrollSnapshot scroll_snapshot(platform::Rect document, platform::Rect visible);
// The point clamped so the visible rectangle stays inside the document.
// Example: document height 300, visible height 200: y 500 becomes 100.
platform::Point clamp_scroll_point(platform::Rect document, platform::Rect visible, platform::Point p);

ScrollSnapshot capture_scroll(const platform::ScrollView& view);
void restore_scroll(platform::ScrollView& view, platform::Point point);

// Completion blocks: each holds its views weakly (a view may be gone when
// the animation ends) and the delegate weakly.
platform::Completion remove_view_block(platform::View* view);
platform::Completion hide_view_block(platform::View* view);
platform::Completion hide_and_restore_alpha_block(platform::View* hide, platform::View* restore);
platform::Completion fade_out_block(platform::View* view);
// Sets a box's fill to none (the end of the friends panel's slide).
platform::Completion clear_layer_background_block(platform::View* view);

class Halo;
// The overlay timelines. Opening: the glint (halo to alpha 1) ends in
// expand (the bar grows to the halo, the panel shows faintly), which ends
// in reveal (halo fades, panel comes up), which removes the halo. Closing:
// flatten ends in collapse (halo back into the bar), which ends in finish.
platform::Completion reveal_modal_block(Halo* halo, platform::View* modal);
platform::Completion expand_halo_block(platform::View* modal, Halo* halo, platform::Completion reveal,
                                       platform::Size bar, platform::Size halo_size);
platform::Completion collapse_halo_block(platform::Completion finish, Halo* halo, platform::Rect modal_frame);

}  // namespace app::desktop
