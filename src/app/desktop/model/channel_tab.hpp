#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop/model/transcript_entry.hpp"
#include "chat/chat_channel.hpp"
#include "chat/chat_user.hpp"

namespace app::desktop {

// One open channel tab. A tab without a slot is still waiting for its join.
struct ChannelTab {
  std::string name;                         // shown upper-cased on the tab, as is in the heading
  std::vector<TranscriptEntry> transcript;  // oldest first
  // The number of the transcript's first line. Each line is numbered one
  // past the line before it and keeps its number while it stays, so the
  // bound's trims move this and nothing else: a view knows the lines it
  // drew by their numbers.
  std::uint64_t first_line = 0;
  std::vector<chat::ChatUser> members;  // as the roster shows them
  chat::ChatChannel channel{chat::ChatChannel::Public{1033}};
  std::optional<std::uint32_t> local_member;     // our own member handle, once joined
  std::optional<std::uint32_t> selected_member;  // the roster row chosen while this tab was current
  std::optional<std::uint8_t> slot;              // the server's channel index, once joined
  bool roster_complete = false;
  bool unread = false;  // chat lines arrived while another tab was current

  // The number the next line will take: the transcript holds the lines
  // numbered from `first_line` up to this one.
  std::uint64_t next_line() const { return first_line + transcript.size(); }
};

// The "General" tab of public channel 1033, not yet joined, greeting the
// user at `time`.
ChannelTab general_channel_tab(const std::string& time);
// A tab for `channel` named `name`, waiting for its join; its one line is
// the notice of that join, "Joining {name}…", stamped with `time`.
ChannelTab joining_channel_tab(const chat::ChatChannel& channel, const std::string& name, const std::string& time);

// Our own member in `tab`: the first member with the tab's local member
// handle; none before the join or when no member carries it.
const chat::ChatUser* local_user(const ChannelTab* tab);
// The portrait of our own member in `tab`, when the roster lists one.
std::optional<chat::ImageTableEntry> account_portrait(const ChannelTab* tab);

// The tab name of a channel, e.g. "General" for public 1033, "Group 7".
std::string channel_display_name(const chat::ChatChannel& channel);

// The tab a "select" button's tag names, unless it is out of range or the
// current tab already.
std::optional<std::size_t> tab_to_select(long tag, std::size_t count, std::size_t current);

// The current tab after closing tab `closed` with `remaining` tabs left: the
// same tab stays current; closing the current tab selects the one that moved
// into its place, or the new last tab.
// Example: closing 2 of 3 while 2 is current gives 1; closing 0 while 2 is
// current gives 1.
std::size_t current_after_close(std::size_t closed, std::size_t current, std::size_t remaining);

}  // namespace app::desktop
