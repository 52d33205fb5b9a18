#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop/chat/transcript_entry.hpp"
#include "chat/chat_channel.hpp"
#include "chat/chat_user.hpp"

namespace app::desktop {

// One open channel tab. A tab without a slot is still waiting for its join.
struct ChannelTab {
  std::string name;                         // shown upper-cased on the tab, as is in the heading
  std::vector<TranscriptEntry> transcript;  // oldest first
  std::vector<chat::ChatUser> members;      // as the roster shows them
  chat::ChatChannel channel{chat::ChatChannel::Public{1033}};
  std::optional<std::uint32_t> local_member;     // our own member handle, once joined
  std::optional<std::uint32_t> selected_member;  // the roster row chosen while this tab was current
  std::optional<std::uint8_t> slot;              // the server's channel index, once joined
  bool roster_complete = false;
  bool unread = false;  // chat lines arrived while another tab was current
};

// The "General" tab of public channel 1033, not yet joined, greeting the
// user at `time`.
ChannelTab general_channel_tab(const std::string& time);
// A tab for `channel` named `name`, waiting for its join; its one line is
// "Joining {name}…" stamped with `time`.
ChannelTab joining_channel_tab(const chat::ChatChannel& channel, const std::string& name, const std::string& time);

}  // namespace app::desktop
