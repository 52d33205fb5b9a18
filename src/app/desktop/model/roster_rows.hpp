#pragma once

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "app/desktop/model/roster_rules.hpp"
#include "app/desktop/model/window_change.hpp"
#include "chat/chat_user.hpp"

// The roster as rows: which members the filter lets through, and how the
// rows move when a channel's new member list or a new filter arrives. The
// chat session sends a channel's whole list each time; finding what moved
// row by row, by one walk over the old and new lists side by side, keeps a
// change of a few members from costing a filter pass, a sort and a redraw
// of the whole roster. Pure; any thread.
namespace app::desktop {

// The members that pass the roster filter, in roster order: row i shows
// members[positions[i]], whose id is ids[i].
struct ShownMembers {
  std::vector<std::uint32_t> positions;
  std::vector<std::uint32_t> ids;
  friend bool operator==(const ShownMembers&, const ShownMembers&) = default;
};

// The members of `members` that `filter` lets through.
ShownMembers shown_members_of(const std::vector<chat::ChatUser>& members, const RosterFilter& filter);

// The ids of a member list, to tell a member who came from one who was
// there. None when the list names an id twice (ids are unique within a
// channel; such a list is not walked but found afresh).
using MemberIds = std::unordered_set<std::uint32_t>;
std::optional<MemberIds> member_ids_of(const std::vector<chat::ChatUser>& members);

// What a new member list did to the roster.
struct MemberListChange {
  ShownMembers shown;               // what the new list shows
  RosterRowChanges rows;            // how the shown rows changed
  std::vector<std::uint32_t> came;  // ids the old list did not have
  std::vector<std::uint32_t> gone;  // ids the new list does not have
};

// The new list `after` against the old `before`, both in roster order:
// `ids` are before's ids and `shown` what before showed under `filter`.
// Members met at the same place in both are compared, and the filter is
// asked again only of members that came or read otherwise. None when
// `after` names an id twice.
// Example: before Ann (1), Bo (2), Cy (3) all shown; after Ann, Cy away,
// Di (4): removed {1}, inserted {2}, updated {1}, came {4}, gone {2}.
std::optional<MemberListChange> member_list_change(const std::vector<chat::ChatUser>& before, const ShownMembers& shown,
                                                   const MemberIds& ids, const std::vector<chat::ChatUser>& after,
                                                   const RosterFilter& filter);

// The rows of one member list shown under the old filter (`before`) and
// under the new one (`after`): the order never changes, rows only come and
// go (a reload past 24).
// Example: positions [0, 1, 2] becoming [1] removes rows 0 and 2.
RosterRowChanges filtered_row_changes(const ShownMembers& before, const ShownMembers& after);

// The row changes between two shown id lists when nothing else is known of
// them: `roster_diff`'s rule, every kept row taken as updated.
RosterRowChanges row_changes_of(const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& after);

}  // namespace app::desktop
