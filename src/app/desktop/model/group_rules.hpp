#pragma once

#include <cstddef>
#include <cstdint>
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

// Gives every tab of club `group_id` that bears another name the group's
// name, and the notices of the group's joins in those tabs the new name;
// the other lines keep theirs. An empty name names nothing. Returns the
// tabs renamed, in tab order.
// Example: a tab of club 42 named "Group 42" whose lines are "Joining
// Group 42…" and "Could not join Group 42." named "Crew" reads "Joining
// Crew…" and "Could not join Group 42.".
std::vector<std::size_t> rename_group_tabs(std::vector<ChannelTab>& tabs, std::uint32_t group_id,
                                           const std::string& name);

}  // namespace app::desktop
