#pragma once

#include "app/platform/box.hpp"
#include "app/platform/view.hpp"

// What every panel is built on: its shield and dimmer over the content view
// and its centred place, and the sizes the main window keeps room for.
// Main thread only.
namespace app::desktop {

class ModalShield;

// The settings panel, the largest of the panels.
inline constexpr platform::Size kSettingsPanelSize{944, 620};
// Room kept around the largest panel at the window's least size: its halo
// reaches 8 points past its edge, and 10 while it closes.
inline constexpr double kPanelMargin = 10;
// The least content the main window can be made: every panel, centred,
// stays inside it with its halo.
inline constexpr platform::Size kMinimumContentSize{kSettingsPanelSize.width + 2 * kPanelMargin,
                                                    kSettingsPanelSize.height + 2 * kPanelMargin};

// An overlay that swallows all input over the content view, with a dimmer
// of `dimmer_fill` over all of it; both follow the content view's size.
struct ShieldedOverlay {
  ModalShield* overlay = nullptr;
  platform::Box* dimmer = nullptr;
};
ShieldedOverlay make_shielded_overlay(platform::View* content, platform::Color dimmer_fill);
// A panel of `size` centred in `overlay`, staying centred as it resizes.
// It goes into the overlay at once, so that its frame's shadow and glows
// find their place beside it.
platform::View* add_centred_modal(platform::View* overlay, platform::Size size);

}  // namespace app::desktop
