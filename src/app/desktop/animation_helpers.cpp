/*
 * Wraps the platform's animations and supplies the scroll arithmetic and completion callbacks that
 * go with them. capture_scroll() and restore_scroll() apply the pure rectangle functions to a live
 * view. The callbacks hold QPointers, which become null when their object is destroyed, so each
 * checks them when it runs.
 */
#include "app/desktop/animation_helpers.hpp"

#include <algorithm>

#include "app/desktop/app_delegate.hpp"

namespace app::desktop {

using platform::Point;
using platform::Rect;
using platform::View;

void animate_alpha(View* view, platform::Completion done, double alpha, double seconds) {
  platform::animate_alpha(view, alpha, seconds, std::move(done));
}

void animate_frame(View* view, Rect frame, double seconds) { platform::animate_frame(view, frame, seconds); }

ScrollSnapshot scroll_snapshot(Rect document, Rect visible) {
  return {visible.origin(), visible.y + visible.height >= document.y + document.height - 4};
}

Point clamp_scroll_point(Rect d, Rect v, Point p) {
  const double max_x = std::max(d.x + d.width - v.width, d.x);
  // A document smaller than the visible area would give a maximum below d.y, and std::clamp needs
  // ordered bounds. With y 0, height 100 and 200 visible, the maximum is 0 rather than -100.
  const double max_y = std::max(d.y + d.height - v.height, d.y);
  return {std::clamp(p.x, d.x, max_x), std::clamp(p.y, d.y, max_y)};
}

ScrollSnapshot capture_scroll(const platform::ScrollView& view) {
  return scroll_snapshot(view.document_rect(), view.visible_rect());
}

void restore_scroll(platform::ScrollView& view, Point point) {
  // The rectangles are read at restore time, so a point saved before the document shrank is
  // clamped to its new size.
  view.scroll_to(clamp_scroll_point(view.document_rect(), view.visible_rect(), point));
}

platform::Completion remove_view_block(View* view) {
  return [v = QPointer<View>(view)] {
    if (v) v->remove_from_superview();
  };
}

platform::Completion hide_view_block(View* view) {
  return [v = QPointer<View>(view)] {
    if (v) v->set_hidden(true);
  };
}

platform::Completion hide_and_restore_alpha_block(View* hide, View* restore) {
  return [a = QPointer<View>(hide), b = QPointer<View>(restore)] {
    if (a) a->set_hidden(true);
    if (b) b->set_alpha(1);
  };
}

platform::Completion fade_out_block(View* view) {
  return [v = QPointer<View>(view)] {
    // The view ends at alpha 0 but is neither hidden nor removed.
    if (v) platform::animate_alpha(v, 0, 0.34);
  };
}

platform::Completion swap_settings_page_block(AppDelegate* delegate, View* old_page, View* new_page,
                                              std::uint64_t generation) {
  return [d = QPointer<AppDelegate>(delegate), a = QPointer<View>(old_page), b = QPointer<View>(new_page),
          generation] {
    // A later page switch has changed the generation, so this stale callback must leave both pages
    // alone.
    if (!d || d->state().settings_page_generation != generation) return;
    if (a) a->set_hidden(true), a->set_alpha(1);
    if (b) b->set_hidden(false), b->set_alpha(1);
  };
}

}  // namespace app::desktop
