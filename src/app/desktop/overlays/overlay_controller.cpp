#include "app/desktop/overlays/overlay_controller.hpp"

#include <QPointer>

#include "app/desktop/controls/animation_helpers.hpp"
#include "app/desktop/controls/builders.hpp"
#include "app/desktop/controls/pointer_button.hpp"
#include "app/platform/animation.hpp"

namespace app::desktop {

using platform::Rect;
using platform::View;

namespace {

constexpr OverlayKind kRankOrder[] = {
    OverlayKind::DisconnectWarning, OverlayKind::Connection, OverlayKind::Update, OverlayKind::Join,
    OverlayKind::Settings,          OverlayKind::Friends};
constexpr platform::Size kBar{28, 2};

// A panel that goes takes the keyboard with it: a field of a hidden panel
// would otherwise go on taking what the user types (Qt leaves the focus
// where it is when no other widget can take it).
void release_keyboard(const View* overlay) {
  QWidget* focus = overlay ? overlay->window()->focusWidget() : nullptr;
  if (focus && (focus == overlay || overlay->isAncestorOf(focus))) focus->clearFocus();
}

// The last step of closing: hides the overlay and restores its alphas;
// with the controller still there and this closing still the latest, the
// window's hooks follow.
platform::Completion finish_dismiss_block(View* overlay, View* dimmer, Halo* halo, View* modal,
                                          OverlayController* controller, OverlayKind kind, std::uint64_t generation) {
  return [o = QPointer<View>(overlay), d = QPointer<View>(dimmer), h = QPointer<Halo>(halo), m = QPointer<View>(modal),
          weak = QPointer<OverlayController>(controller), kind, generation] {
    if (h) remove_view_block(h)();
    if (weak) {
      OverlayViews& views = weak->views(kind);
      if (views.closing_generation != generation || !views.closing) return;
      views.closing = false;
    }
    if (o) release_keyboard(o), o->set_hidden(true), o->set_alpha(1);
    // A button whose click closed its own panel was lit again by the
    // release while the panel faded out.
    if (o) unhover_buttons(o);
    if (d) d->set_alpha(1);
    if (m) m->set_alpha(1);
    if (weak) weak->finish_closing();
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

bool OverlayController::any_visible() const {
  for (const OverlayViews& o : views_)
    if (o.overlay && !o.overlay->hidden()) return true;
  return false;
}

bool OverlayController::any_staying() const {
  for (const OverlayViews& o : views_)
    if (o.overlay && !o.overlay->hidden() && !o.closing) return true;
  return false;
}

View* OverlayController::topmost() const {
  for (OverlayKind kind : kRankOrder) {
    const OverlayViews& o = views(kind);
    if (o.overlay && !o.overlay->hidden()) return o.overlay.get();
  }
  return nullptr;
}

void OverlayController::present(OverlayKind kind, bool warning) {
  OverlayViews& o = views(kind);
  View* overlay = o.overlay.get();
  View* dimmer = o.dimmer.get();
  View* modal = o.modal.get();
  if (!overlay || !dimmer || !modal || !overlay->hidden()) return;

  // The panel takes the keyboard, and nothing behind it stays lit or
  // shows its pointer.
  if (View* content = overlay->superview()) {
    if (QWidget* window = content->window(); window && window->focusWidget()) window->focusWidget()->clearFocus();
    reset_button_highlights(content, overlay);
    platform::invalidate_cursor_rects(content);
  }
  for (OverlayListener* listener : listeners_) listener->overlay_opening();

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

void OverlayController::dismiss(OverlayKind kind, bool warning) {
  OverlayViews& o = views(kind);
  View* overlay = o.overlay.get();
  View* dimmer = o.dimmer.get();
  View* modal = o.modal.get();
  if (!overlay || !dimmer || !modal || overlay->hidden()) return;
  // A second dismiss while the panel is closing would start a second
  // closing whose late finish could hide the panel after it was reopened.
  if (o.closing) return;
  o.closing = true;
  const std::uint64_t generation = ++o.closing_generation;

  // Keys typed while the last panel fades out are the window's: the
  // keyboard leaves the closing panels now, not when they are hidden (told
  // before the fading starts, which may end at once).
  if (!any_staying()) {
    for (const OverlayViews& closing : views_)
      if (closing.overlay && !closing.overlay->hidden()) release_keyboard(closing.overlay.get());
    for (OverlayListener* listener : listeners_) listener->overlays_all_closing();
  }

  const Rect m = modal->frame();
  Halo* halo = insert_halo(overlay, modal, warning);
  platform::Completion finish = finish_dismiss_block(overlay, dimmer, halo, modal, this, kind, generation);

  platform::animate_alpha(dimmer, 0, 0.14);
  platform::animate_alpha(halo, 1, 0.16);
  platform::animate_alpha(modal, 0, 0.16);
  platform::animate_frame(halo, {m.x - 10, m.y + m.height / 2 - 1, m.width + 20, 2}, 0.16,
                          collapse_halo_block(std::move(finish), halo, m));
}

void OverlayController::finish_closing() {
  for (OverlayListener* listener : listeners_) listener->overlay_closed();
  if (any_visible()) return;
  for (const OverlayViews& o : views_)
    if (o.overlay && o.overlay->superview()) {
      platform::invalidate_cursor_rects(o.overlay->superview());
      break;
    }
  for (OverlayListener* listener : listeners_) listener->overlays_all_closed();
}

}  // namespace app::desktop
