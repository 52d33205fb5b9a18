#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "app/desktop/model/transcript_model.hpp"
#include "app/platform/geometry.hpp"

// The switches of the settings panel's Chat page, one row of a table each:
// the panel builds, stores, marks and explains every switch from its row,
// so a new switch is a row here and the option it sets.
namespace app::desktop {

class Defaults;

struct ChatToggle {
  // Where the user defaults keep it, and its value while they hold nothing.
  std::string_view key;
  bool default_on = true;
  // The transcript option it sets.
  bool TranscriptOptions::*option = nullptr;
  const char* label = "";
  // The help tip of its button, below the tiles' tips, and what the help
  // bubble says.
  int tip = 0;
  const char* tip_title = "";
  const char* tip_text = "";
  // Its row on the Chat page; the check box, mark, label and button stand
  // at fixed places in it.
  platform::Rect row;
};

// The switches top to bottom; a switch's tag is its index here.
inline constexpr std::array kChatToggles{
    ChatToggle{"showChatTimestamps", true, &TranscriptOptions::show_timestamps, "Show timestamps", 2,
               "Show Timestamps:", "Displays the local receive time beside every transcript entry.",
               platform::Rect{22, 322, 650, 44}},
    ChatToggle{"showJoinLeaveNotifications", true, &TranscriptOptions::show_join_leave, "Join / leave notifications", 3,
               "Join / Leave Notifications:", "Shows when members enter or leave the active channel.",
               platform::Rect{22, 274, 650, 44}},
};

// The switch tagged `tag`, or none. Example: tag 1 is the join/leave
// switch; tag 2 and tag -1 are none.
std::optional<std::size_t> chat_toggle_tagged(int tag);
// The switch whose help tip is `tip`, or none (a tile's tip, or none at
// all). Example: tip 2 is the timestamps switch; tips 1 and 10 are none.
std::optional<std::size_t> chat_toggle_with_tip(int tip);

// The transcript options as the user defaults keep them, each switch's own
// value where nothing is stored.
TranscriptOptions stored_transcript_options(const Defaults& defaults);

}  // namespace app::desktop
