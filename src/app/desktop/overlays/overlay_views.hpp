#pragma once

#include <cstddef>
#include <cstdint>

#include "app/desktop/controls/piece.hpp"
#include "app/platform/view.hpp"

namespace app::desktop {

// The overlays in their fixed rank, front first.
enum class OverlayKind : std::uint8_t { DisconnectWarning, Connection, Update, Join, Settings, Friends };
inline constexpr std::size_t kOverlayCount = 6;

// One modal panel: the container over the content view, the dimmer and the
// panel itself.
struct OverlayViews {
  OverlayViews(const char* overlay_name, const char* dimmer_name, const char* modal_name)
      : overlay(overlay_name), dimmer(dimmer_name), modal(modal_name) {}
  Piece<platform::View> overlay;
  Piece<platform::View> dimmer;
  Piece<platform::View> modal;
  // A closing animation is running; counts closings so that only the
  // latest one finishes.
  bool closing = false;
  std::uint64_t closing_generation = 0;
};

}  // namespace app::desktop
