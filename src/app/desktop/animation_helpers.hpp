#pragma once

#include <QPointer>

#include <cstdint>

#include "app/platform/animation.hpp"
#include "app/platform/scroll_view.hpp"

namespace app::desktop {

class AppDelegate;

// Fades and slides, with the window's argument order.
void animate_alpha(platform::View* view, platform::Completion done, double alpha, double seconds);
void animate_frame(platform::View* view, platform::Rect frame, double seconds);

// Where a scroll view was, and whether it was at the end.
struct ScrollSnapshot {
  platform::Point origin;
  bool pinned = false;
  friend bool operator==(const ScrollSnapshot&, const ScrollSnapshot&) = default;
};

// Pinned when the visible part reaches to within 4 points of the
// document's end. Example: a visible bottom 3 points short is pinned, 5
// points short is not.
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
// Swaps the settings pages only when no later page switch started since.
platform::Completion swap_settings_page_block(AppDelegate* delegate, platform::View* old_page,
                                              platform::View* new_page, std::uint64_t generation);

}  // namespace app::desktop
