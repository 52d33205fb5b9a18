// Showing and hiding the modal panels, with the halo that opens from and
// closes into a 28 x 2 bar at the panel's centre.
#include <QPointer>

#include "app/desktop/app_delegate.hpp"
#include "app/desktop/builders.hpp"
#include "app/desktop/modal_window.hpp"
#include "app/desktop/roster_table.hpp"
#include "app/platform/animation.hpp"
#include "app/platform/cursor.hpp"

namespace app::desktop {

using platform::Rect;
using platform::View;

namespace {

// Highest rank first: topmost_overlay returns the first visible kind in this order, so with Join
// and Friends both open it gives Join.
constexpr OverlayKind kRankOrder[] = {OverlayKind::DisconnectWarning, OverlayKind::Connection, OverlayKind::Update,
                                      OverlayKind::Join, OverlayKind::Settings, OverlayKind::Friends};

// The halo goes directly below the modal, under its overflow layer too.
Halo* insert_halo(View* overlay, View* modal, bool warning) {
  // The halo reaches 8 points past the modal on each side: a 400 x 300 modal at (100, 80) gets a
  // 416 x 316 halo at (92, 72).
  const Rect m = modal->frame();
  Halo* halo = make_modal_halo({m.x - 8, m.y - 8, m.width + 16, m.height + 16}, warning);
  View* below = modal->overflow_view() ? modal->overflow_view() : modal;
  overlay->add_subview_below(halo, below);
  return halo;
}

}  // namespace

bool AppDelegate::any_overlay_visible() const {
  // A closing panel still counts, since its overlay is hidden only when the closing finishes.
  for (const OverlayViews& o : state_->overlays)
    if (o.overlay && !o.overlay->hidden()) return true;
  return false;
}

View* AppDelegate::topmost_overlay() const {
  for (OverlayKind kind : kRankOrder) {
    const OverlayViews& o = state_->overlay(kind);
    if (o.overlay && !o.overlay->hidden()) return o.overlay.get();
  }
  return nullptr;
}

// Blocks the chat behind the panel, then chains the opening animations through completion
// callbacks. It does nothing when the panel is already shown; one still closing is not hidden yet,
// so presenting it then is ignored too.
void AppDelegate::present_overlay(OverlayKind kind, bool warning) {
  AppDelegateState& s = *state_;
  OverlayViews& o = s.overlay(kind);
  View* overlay = o.overlay.get();
  View* dimmer = o.dimmer.get();
  View* modal = o.modal.get();
  if (!overlay || !dimmer || !modal || !overlay->hidden()) return;

  hide_roster_tooltip();
  hide_account_menu();
  if (s.window) {
    // Without this, keystrokes would keep going to the field behind the panel.
    if (QWidget* focus = s.window->focusWidget()) focus->clearFocus();
    View* content = s.window->content_view();
    reset_button_highlights(content, overlay);
    platform::invalidate_cursor_rects(content);
  }
  platform::set_cursor(Qt::ArrowCursor);
  if (s.composer) s.composer->set_enabled(false);
  // The roster and the account button stay off until dismiss_overlay's `finish` finds no overlay
  // visible.
  if (s.roster) s.roster->setEnabled(false);
  if (s.account_button) s.account_button->set_enabled(false);

  // The dimmer and modal may be at full alpha from an earlier closing, so they are cleared before
  // the overlay is unhidden.
  overlay->set_alpha(1);
  dimmer->set_alpha(0);
  modal->set_alpha(0);
  overlay->set_hidden(false);
  platform::refresh_tracking_areas(overlay);
  platform::invalidate_cursor_rects(overlay);

  const Rect m = modal->frame();
  Halo* halo = insert_halo(overlay, modal, warning);
  center_layer_anchor(halo);
  // Scales that shrink the halo, 16 points larger than the modal, to 28 x 2: a 404 x 184 modal
  // gives 28 / 420 and 2 / 200.
  const double from_x = 28 / (m.width + 16);
  const double from_y = 2 / (m.height + 16);
  halo->set_scale_x(from_x);
  halo->set_scale_y(from_y);

  platform::animate_alpha(dimmer, 1, 0.16);
  // The callbacks run later, when either view may have been destroyed; a QPointer then reads null.
  QPointer<View> modal_ref(modal);
  QPointer<Halo> halo_ref(halo);
  platform::animate_alpha(halo, 1, 0.05, [modal_ref, halo_ref, from_x, from_y] {
    if (!modal_ref || !halo_ref) return;
    // Expand: the bar grows to the halo's full size while the panel shows
    // faintly; then the halo fades and the panel comes up whole.
    platform::animate_alpha(modal_ref, 0.18, 0.16);
    platform::animate_value(halo_ref, "scale_y", 0.16, from_y, 1,
                            [halo_ref](double v) {
                              if (halo_ref) halo_ref->set_scale_y(v);
                            },
                            {}, platform::ease_out());
    // Both scales take 0.16 seconds, but only this one carries the next step, so it starts once.
    platform::animate_value(
        halo_ref, "scale_x", 0.16, from_x, 1,
        [halo_ref](double v) {
          if (halo_ref) halo_ref->set_scale_x(v);
        },
        [modal_ref, halo_ref] {
          if (!halo_ref) return;
          if (modal_ref) platform::animate_alpha(modal_ref, 1, 0.24);
          platform::animate_alpha(halo_ref, 0, 0.24, [halo_ref] {
            if (halo_ref) halo_ref->deleteLater(), halo_ref->remove_from_superview();
          });
        },
        platform::ease_out());
  });
}

// Closes the panel in two stages, 0.16 then 0.1 seconds, and leaves hiding the overlay and giving
// the chat back to `finish`.
void AppDelegate::dismiss_overlay(OverlayKind kind, bool warning) {
  OverlayViews& o = state_->overlay(kind);
  View* overlay = o.overlay.get();
  View* dimmer = o.dimmer.get();
  View* modal = o.modal.get();
  if (!overlay || !dimmer || !modal || overlay->hidden()) return;
  // A second dismiss while the panel is closing would start a second
  // closing whose late finish could hide the panel after it was reopened.
  if (o.closing) return;
  o.closing = true;
  const std::uint64_t generation = ++o.closing_generation;

  const Rect m = modal->frame();
  Halo* halo = insert_halo(overlay, modal, warning);

  QPointer<AppDelegate> weak(this);
  QPointer<View> overlay_ref(overlay), dimmer_ref(dimmer), modal_ref(modal);
  QPointer<Halo> halo_ref(halo);
  auto finish = [weak, overlay_ref, dimmer_ref, modal_ref, halo_ref, kind, generation] {
    if (halo_ref) halo_ref->deleteLater(), halo_ref->remove_from_superview();
    if (weak) {
      OverlayViews& views = weak->state().overlay(kind);
      // A `finish` whose closing is no longer the current one has taken away its own halo above,
      // but must leave the panel as it is.
      if (views.closing_generation != generation || !views.closing) return;
      views.closing = false;
    }
    if (overlay_ref) overlay_ref->set_hidden(true), overlay_ref->set_alpha(1);
    if (dimmer_ref) dimmer_ref->set_alpha(1);
    if (modal_ref) modal_ref->set_alpha(1);
    if (!weak) return;
    AppDelegateState& s = weak->state();
    s.settings_closing = false;
    // While another panel is up the chat stays blocked; the last one to close restores it.
    if (weak->any_overlay_visible()) return;
    if (s.stage == 5 && s.chat_chrome && s.chat_chrome->hidden()) {
      s.chat_chrome->set_hidden(false);
      platform::animate_alpha(s.chat_chrome.get(), 1, 0.34);
    }
    if (s.roster) s.roster->setEnabled(true);
    if (s.account_button) s.account_button->set_enabled(true);
    if (s.window) platform::invalidate_cursor_rects(s.window->content_view());
    weak->update_channel_header();
  };

  platform::animate_alpha(dimmer, 0, 0.14);
  platform::animate_alpha(halo, 1, 0.16);
  platform::animate_alpha(modal, 0, 0.16);
  // The halo first flattens to a line, then shrinks to the bar: a 400 x 300 modal at (100, 80)
  // gives (90, 229, 420, 2), then (286, 229, 28, 2).
  platform::animate_frame(halo, {m.x - 10, m.y + m.height / 2 - 1, m.width + 20, 2}, 0.16,
                          [halo_ref, m, finish] {
                            // Even with the halo gone `finish` must run, or the overlay would stay
                            // visible with `closing` set and every later dismiss would return
                            // early.
                            if (!halo_ref) return finish();
                            platform::animate_alpha(halo_ref, 0, 0.1);
                            platform::animate_frame(halo_ref, {m.x + (m.width - 28) / 2, m.y + m.height / 2 - 1, 28, 2},
                                                    0.1, finish);
                          });
}

}  // namespace app::desktop
