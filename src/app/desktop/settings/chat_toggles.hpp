#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "app/desktop/model/transcript_model.hpp"
#include "app/platform/geometry.hpp"

// The switches of the settings panel's Chat page, one row of a table each:
// the panel builds, places, stores, marks and explains every switch from its
// row and its place in the table, so a new switch is a row here and the
// option it sets.
namespace app::desktop {

class Defaults;

struct ChatToggle {
  // Where the user defaults keep it, and its value while they hold nothing.
  std::string_view key;
  bool default_on = true;
  // The transcript option it sets.
  bool TranscriptOptions::*option = nullptr;
  const char* label = "";
  // What the help bubble of its button says.
  const char* tip_title = "";
  const char* tip_text = "";
};

// The switches top to bottom; a switch's tag is its index here.
inline constexpr std::array kChatToggles{
    ChatToggle{"showChatTimestamps", true, &TranscriptOptions::show_timestamps, "Show timestamps",
               "Show Timestamps:", "Displays the local receive time beside every transcript entry."},
    ChatToggle{"showJoinLeaveNotifications", true, &TranscriptOptions::show_join_leave, "Join / leave notifications",
               "Join / Leave Notifications:", "Shows when members enter or leave the active channel."},
};

// The help tip of the switch at `index`: the first switch's is 2, and each
// later one takes the next, all below the tiles' tips.
inline constexpr int kFirstChatToggleTip = 2;
constexpr int chat_toggle_tip(std::size_t index) { return kFirstChatToggleTip + int(index); }
// The row of the switch at `index` on the Chat page, 48 points under the one
// above it; the check box, mark, label and button stand at fixed places in it.
// Example: the first row is (22, 322, 650, 44), the second (22, 274, 650, 44).
constexpr platform::Rect chat_toggle_row(std::size_t index) { return {22, 322 - 48 * double(index), 650, 44}; }

// The switch tagged `tag`, or none. Example: tag 0 is the first switch of
// the table; tag kChatToggles.size() and tag -1 are none.
std::optional<std::size_t> chat_toggle_tagged(int tag);
// The switch whose help tip is `tip`, or none (a tile's tip, or none at
// all). Example: tip 2 is the first switch of the table; tips 1 and 10 are
// none.
std::optional<std::size_t> chat_toggle_with_tip(int tip);

// The transcript options as the user defaults keep them, each switch's own
// value where nothing is stored.
TranscriptOptions stored_transcript_options(const Defaults& defaults);

}  // namespace app::desktop
