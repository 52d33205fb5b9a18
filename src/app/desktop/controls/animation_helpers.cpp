/*
 * Provides the callbacks that chain timed view changes, and the arithmetic for saving and
 * restoring a scroll position. The block functions start nothing themselves: they return a
 * callback that acts when it is run. Views are captured through QPointer, which becomes null once
 * the view is deleted, so a late callback skips what is gone. A block that starts a further stage
 * takes that stage as an argument, so a caller builds such a chain from its end backwards.
 */
#include "app/desktop/controls/animation_helpers.hpp"

#include <algorithm>

#include "app/desktop/controls/builders.hpp"
#include "app/desktop/controls/pointer_button.hpp"

namespace app::desktop {

using platform::Point;
using platform::Rect;
using platform::View;

void animate_alpha(View* view, platform::Completion done, double alpha, double seconds) {
  platform::animate_alpha(view, alpha, seconds, std::move(done));
}

void animate_frame(View* view, Rect frame, double seconds) { platform::animate_frame(view, frame, seconds); }

// Here y grows downward, unlike in the panels' frames: the document's end is at y + height. For a
// document of 300 and a visible height of 200, y 96 is the first position that counts as pinned.
ScrollSnapshot scroll_snapshot(Rect document, Rect visible) {
  return {visible.origin(), visible.y + visible.height >= document.y + document.height - 4, visible.y <= document.y};
}

// When the document is smaller than the visible part, the upper limit would fall below the lower
// one, which std::clamp does not allow. Taking the maximum with the document's origin leaves that
// origin as the one result.
Point clamp_scroll_point(Rect d, Rect v, Point p) {
  const double max_x = std::max(d.x + d.width - v.width, d.x);
  const double max_y = std::max(d.y + d.height - v.height, d.y);
  return {std::clamp(p.x, d.x, max_x), std::clamp(p.y, d.y, max_y)};
}

ScrollSnapshot capture_scroll(const platform::ScrollView& view) {
  return scroll_snapshot(view.document_rect(), view.visible_rect());
}

// The point is clamped against the present sizes, since the document may have become shorter since
// it was captured.
void restore_scroll(platform::ScrollView& view, Point point) {
  view.scroll_to(clamp_scroll_point(view.document_rect(), view.visible_rect(), point));
}

platform::Completion remove_view_block(View* view) {
  return [v = QPointer<View>(view)] {
    if (!v) return;
    v->remove_from_superview();
    // Deletion waits for the event loop, so code still working on the view during this callback
    // keeps a valid object.
    v->deleteLater();
  };
}

platform::Completion hide_view_block(View* view) {
  return [v = QPointer<View>(view)] {
    if (v) v->set_hidden(true);
  };
}

// Hiding comes first, so the return to full alpha is not seen when `restore` lies inside `hide`.
// The alpha is reset to make the view visible at its next showing.
platform::Completion hide_and_restore_alpha_block(View* hide, View* restore) {
  return [a = QPointer<View>(hide), b = QPointer<View>(restore)] {
    if (a) a->set_hidden(true);
    if (b) b->set_alpha(1);
  };
}

platform::Completion fade_out_block(View* view) {
  return [v = QPointer<View>(view)] {
    if (v) platform::animate_alpha(v, 0, 0.34);
  };
}

platform::Completion clear_layer_background_block(View* view) {
  return [v = QPointer<View>(view)] {
    if (auto* box = dynamic_cast<platform::Box*>(v.data())) box->set_fill(platform::Color::clear());
  };
}

// Both fades last 0.24 seconds, so the panel comes up as the halo goes; the halo is removed when
// its own fade ends.
platform::Completion reveal_modal_block(Halo* halo, View* modal) {
  return [h = QPointer<Halo>(halo), m = QPointer<View>(modal)] {
    if (m) platform::animate_alpha(m, 1, 0.24);
    if (h) platform::animate_alpha(h, 0, 0.24, remove_view_block(h));
  };
}

platform::Completion expand_halo_block(View* modal, Halo* halo, platform::Completion reveal, platform::Size bar,
                                       platform::Size halo_size) {
  return [m = QPointer<View>(modal), h = QPointer<Halo>(halo), reveal = std::move(reveal), bar, halo_size] {
    if (m) platform::animate_alpha(m, 0.18, 0.16);
    if (!h) return;
    // Scales are fractions of the halo's full size, which must not be zero: a bar 28 wide in a
    // halo 560 wide starts at 0.05.
    const double from_x = bar.width / halo_size.width;
    const double from_y = bar.height / halo_size.height;
    // The model values are 1 from the start, so nothing snaps back.
    h->set_scale_x(1);
    h->set_scale_y(1);
    platform::animate_value(
        h, "scale_y", 0.16, from_y, 1,
        [h](double v) {
          if (h) h->set_scale_y(v);
        },
        {}, platform::ease_out());
    // Both axes run for the same 0.16 seconds, but `reveal` is attached to this one alone so that
    // it runs once.
    platform::animate_value(
        h, "scale_x", 0.16, from_x, 1,
        [h](double v) {
          if (h) h->set_scale_x(v);
        },
        reveal, platform::ease_out());
  };
}

// With the halo gone, `finish` runs at once, so the closing still completes. Otherwise the halo
// shrinks to a 28 by 2 bar in the modal's middle: a modal at (100, 100) of 540 by 250 gives the
// origin (356, 224).
platform::Completion collapse_halo_block(platform::Completion finish, Halo* halo, Rect m) {
  return [finish = std::move(finish), h = QPointer<Halo>(halo), m] {
    if (!h) return finish();
    platform::animate_alpha(h, 0, 0.1);
    platform::animate_frame(h, {m.x + (m.width - 28) / 2, m.y + m.height / 2 - 1, 28, 2}, 0.1, finish);
  };
}

}  // namespace app::desktop
