/*
 * Turns a channel's member map into a sorted roster and applies membership pages to that map. A
 * snapshot reuses the order kept from the one before, checks it against the current map, sorts
 * only the members it cannot reuse and stores the merged order for next time. Page changes leave
 * that order alone, since the next snapshot finds stale entries by itself.
 */
#include "chat/session/roster.hpp"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "metadata/utf8.hpp"

namespace chat::session {

using native::model::MembershipKind;

// Starting from an empty order, every member counts as fresh and is sorted.
ChatEvent::Roster roster_snapshot(const MemberMap& members, std::uint8_t index, bool complete) {
  RosterOrder order;
  return roster_snapshot(members, order, index, complete);
}

ChatEvent::Roster roster_snapshot(const MemberMap& members, RosterOrder& order, std::uint8_t index, bool complete) {
  using Entry = RosterOrder::Entry;
  // Handles are unique, so (key, handle) orders every member strictly and
  // merging what was kept with what is placed afresh gives what sorting
  // everything would.
  const auto before = [](const Entry& a, const Entry& b) {
    if (a.key != b.key) return a.key < b.key;  // std::string compares bytes, shorter prefix first
    return a.handle < b.handle;
  };
  // Indexed by position in the member map, so the map must not change until the fresh entries are
  // collected.
  std::vector<bool> placed(members.size(), false);
  std::vector<Entry> kept;
  kept.reserve(members.size());
  for (auto& entry : order.entries) {
    const auto member = members.find(entry.handle);
    // The exact name is compared, not the key: a change from "bob" to "Bob" drops the entry
    // although both give the key "bob".
    if (member == members.end() || member->second.display_name != entry.name) continue;
    placed[static_cast<std::size_t>(member - members.begin())] = true;
    kept.push_back(std::move(entry));
  }
  std::vector<Entry> fresh;
  // Equal sizes mean every member kept its place, so the scan and the lower-casing are skipped.
  if (kept.size() != members.size()) {
    for (std::size_t at = 0; at < members.size(); ++at) {
      if (placed[at]) continue;
      const auto& [handle, member] = *(members.begin() + static_cast<std::ptrdiff_t>(at));
      fresh.push_back(Entry{handle, member.display_name, metadata::utf8::to_lower(member.display_name.value_or(""))});
    }
    std::sort(fresh.begin(), fresh.end(), before);
  }
  order.entries.clear();
  order.entries.reserve(members.size());
  // Merging needs both inputs sorted: kept entries retain their earlier relative order, and fresh
  // ones were just sorted.
  std::merge(std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()),
             std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()),
             std::back_inserter(order.entries), before);

  ChatEvent::Roster roster;
  roster.members.reserve(order.entries.size());
  // The lookup cannot miss, as every entry was matched with or built from this map.
  for (const auto& entry : order.entries)
    roster.members.push_back(members.find(entry.handle)->second.user(entry.handle));
  roster.complete = complete;
  roster.index = index;
  return roster;
}

void apply_membership_page(MemberMap& members, const native::model::ChatMembership& page, bool notify,
                           std::vector<ChatEvent>& events) {
  for (const auto& change : page.changes) {
    switch (change.kind) {
      case MembershipKind::Join: {
        ChannelMember member;
        member.display_name = change.display_name;
        member.toon_name = change.toon_name;
        member.presence_id = change.presence_id;
        // The event is built first because the member is moved into the map below.
        if (notify) {
          events.push_back(ChatEvent::MemberJoined{member.user(change.member_handle), page.channel_index});
        }
        members.insert_or_assign(change.member_handle, std::move(member));
        break;
      }
      case MembershipKind::Leave: {
        ChatUser user = bare_user(change.member_handle);
        if (auto found = members.find(change.member_handle); found != members.end()) {
          // Copied out before the erase, so the event still carries the names.
          user = found->second.user(change.member_handle);
          members.erase(found);
        }
        if (notify) events.push_back(ChatEvent::MemberLeft{std::move(user), page.channel_index});
        break;
      }
      case MembershipKind::Status: {
        // Leaving here keeps a Status without names from creating an empty member.
        if (!change.display_name && !change.toon_name) break;
        auto& member = members[change.member_handle];
        if (change.display_name) member.display_name = change.display_name;
        if (change.toon_name) member.toon_name = change.toon_name;
        break;
      }
    }
  }
}

}  // namespace chat::session
