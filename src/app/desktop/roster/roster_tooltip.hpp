#pragma once

#include <cstdint>
#include <string>

#include "app/platform/geometry.hpp"
#include "chat/chat_user.hpp"

namespace app::desktop {

// What a member card was shown for.
enum class TooltipKind : std::uint8_t { RosterRow = 0, TranscriptName = 1, None = 2 };

// A member card waiting for the pointer to rest long enough.
struct PendingTooltip {
  chat::ChatUser member;
  std::string channel_name;
  // In the content view's coordinates (y grows upward).
  platform::Rect anchor;
  TooltipKind kind = TooltipKind::None;
};

}  // namespace app::desktop
