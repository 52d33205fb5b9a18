/*
 * Builds the layers a panel stands on, back to front: the shield, its dimmer, then the panel's
 * empty view.
 */
#include "app/desktop/overlays/overlay_frame.hpp"

#include "app/desktop/controls/builders.hpp"
#include "app/desktop/controls/modal_window.hpp"

namespace app::desktop {

// `content` is only measured here: the shield comes back without being added to it, which is left
// to the caller.
ShieldedOverlay make_shielded_overlay(platform::View* content, platform::Color dimmer_fill) {
  auto* overlay = new ModalShield(content->bounds());
  overlay->set_autoresizing_mask(platform::mask::fill);
  platform::Box* dimmer = make_fill_box(overlay->bounds(), dimmer_fill);
  dimmer->set_autoresizing_mask(platform::mask::fill);
  overlay->add_subview(dimmer);
  return {overlay, dimmer};
}

platform::View* add_centred_modal(platform::View* overlay, platform::Size size) {
  const platform::Rect bounds = overlay->bounds();
  // A 944 x 620 panel in a 964 x 640 overlay lands at (10, 10); an overlay smaller than the panel
  // gives a negative origin.
  auto* modal =
      new platform::View({(bounds.width - size.width) / 2, (bounds.height - size.height) / 2, size.width, size.height});
  modal->set_autoresizing_mask(platform::mask::centred);
  overlay->add_subview(modal);
  return modal;
}

}  // namespace app::desktop
