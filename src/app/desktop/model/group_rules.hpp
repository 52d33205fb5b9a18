#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/desktop/model/channel_tab.hpp"

// What the window keeps of the groups and public channels the session
// reports: the public channel numbers, group names and the tabs that carry
// them. Pure rules over the window's own data; main thread only, like the
// data.
namespace app::desktop {

// What the last group update with a name said of a group.
struct GroupName {
  std::string name;
  bool is_private = false;
  std::uint8_t kind = 0;      // 2 is a clan
  std::uint8_t category = 0;  // 1 to 12 name the group's type
  friend bool operator==(const GroupName&, const GroupName&) = default;
};

// Appends a page of public channel numbers; after the last page the list is
// sorted and without repeats.
// Example: pages (5, 3) then (3, 9, last) give 3, 5, 9.
void merge_conference_ids(std::vector<std::uint32_t>& ids, const std::vector<std::uint32_t>& page, bool last);

// True when the text holds a control character: U+0000 to U+001F or U+007F
// to U+009F (line breaks and tabs among them). Malformed UTF-8 is judged by
// its bytes.
bool has_control_character(std::string_view text);
// The text without its control characters.
// Example: "Crew\n7\tgone" is "Crew7gone".
std::string without_control_characters(std::string_view text);

// The window's own notices that name a channel ("Joining {}…" and
// "Joined {}."), with `old_name` in the name's place replaced by
// `new_name`; none for any other text.
// Example: "Joining in…" renamed from "in" to "Crew" is "Joining Crew…".
std::optional<std::string> renamed_group_notice(std::string_view text, std::string_view old_name,
                                                std::string_view new_name);

// Gives every tab of club `group_id` the group's name, and the notices that
// named the tab by its old name the new one. An empty name names nothing.
// True when a tab took the name.
bool rename_group_tabs(std::vector<ChannelTab>& tabs, std::uint32_t group_id, const std::string& name);

}  // namespace app::desktop
