// Showing and hiding the modal panels, with the halo that opens from and
// closes into a 28 x 2 bar at the panel's centre.
#include <QPointer>

#include "app/desktop/controls/animation_helpers.hpp"
#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/controls/builders.hpp"
#include "app/desktop/shell/modal_window.hpp"
#include "app/desktop/roster/roster_table.hpp"
#include "app/platform/animation.hpp"
#include "app/platform/cursor.hpp"
#include "app/desktop/controls/pointer_button.hpp"

namespace app::desktop {

using platform::Rect;
using platform::View;

namespace {

constexpr OverlayKind kRankOrder[] = {
    OverlayKind::DisconnectWarning, OverlayKind::Connection, OverlayKind::Update, OverlayKind::Join,
    OverlayKind::Settings,          OverlayKind::Friends};
constexpr platform::Size kBar{28, 2};

// The last step of closing: hides the overlay and restores its alphas;
// with the delegate still there and this closing still the latest, it
// also brings the window's controls back once no overlay is left.
platform::Completion finish_dismiss_block(View* overlay, View* dimmer, Halo* halo, View* modal, AppDelegate* delegate,
                                          OverlayKind kind, std::uint64_t generation) {
  return [o = QPointer<View>(overlay), d = QPointer<View>(dimmer), h = QPointer<Halo>(halo), m = QPointer<View>(modal),
          weak = QPointer<AppDelegate>(delegate), kind, generation] {
    if (h) remove_view_block(h)();
    if (weak) {
      OverlayViews& views = weak->state().overlay(kind);
      if (views.closing_generation != generation || !views.closing) return;
      views.closing = false;
    }
    if (o) o->set_hidden(true), o->set_alpha(1);
    // A button whose click closed its own panel was lit again by the
    // release while the panel faded out.
    if (o) unhover_buttons(o);
    if (d) d->set_alpha(1);
    if (m) m->set_alpha(1);
    if (!weak) return;
    AppDelegateState& s = weak->state();
    weak->settings().settings_closing = false;
    if (weak->any_overlay_visible()) return;
    if (s.model.connected() && s.chat_chrome && s.chat_chrome->hidden()) {
      s.chat_chrome->set_hidden(false);
      platform::animate_alpha(s.chat_chrome.get(), 1, 0.34);
    }
    if (RosterTable* roster = weak->roster().roster.get()) roster->setEnabled(true);
    if (s.account_button) s.account_button->set_enabled(true);
    if (s.window) platform::invalidate_cursor_rects(s.window->content_view());
    weak->update_channel_header();
  };
}

// The halo goes directly below the modal, under its overflow layer too.
Halo* insert_halo(View* overlay, View* modal, bool warning) {
  const Rect m = modal->frame();
  Halo* halo = make_modal_halo({m.x - 8, m.y - 8, m.width + 16, m.height + 16}, warning);
  View* below = modal->overflow_view() ? modal->overflow_view() : modal;
  overlay->add_subview_below(halo, below);
  return halo;
}

}  // namespace

bool AppDelegate::any_overlay_visible() const {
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
    if (QWidget* focus = s.window->focusWidget()) focus->clearFocus();
    View* content = s.window->content_view();
    reset_button_highlights(content, overlay);
    platform::invalidate_cursor_rects(content);
  }
  platform::set_cursor(Qt::ArrowCursor);
  if (chat_.composer) chat_.composer->set_enabled(false);
  if (RosterTable* roster = roster_.roster.get()) roster->setEnabled(false);
  if (s.account_button) s.account_button->set_enabled(false);

  overlay->set_alpha(1);
  dimmer->set_alpha(0);
  modal->set_alpha(0);
  overlay->set_hidden(false);
  platform::refresh_tracking_areas(overlay);
  platform::invalidate_cursor_rects(overlay);

  const Rect m = modal->frame();
  const platform::Size halo_size{m.width + 16, m.height + 16};
  Halo* halo = insert_halo(overlay, modal, warning);
  center_layer_anchor(halo);
  halo->set_scale_x(kBar.width / halo_size.width);
  halo->set_scale_y(kBar.height / halo_size.height);

  platform::animate_alpha(dimmer, 1, 0.16);
  platform::animate_alpha(halo, 1, 0.05,
                          expand_halo_block(modal, halo, reveal_modal_block(halo, modal), kBar, halo_size));
}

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
  platform::Completion finish = finish_dismiss_block(overlay, dimmer, halo, modal, this, kind, generation);

  platform::animate_alpha(dimmer, 0, 0.14);
  platform::animate_alpha(halo, 1, 0.16);
  platform::animate_alpha(modal, 0, 0.16);
  platform::animate_frame(halo, {m.x - 10, m.y + m.height / 2 - 1, m.width + 20, 2}, 0.16,
                          collapse_halo_block(std::move(finish), halo, m));
}

}  // namespace app::desktop
