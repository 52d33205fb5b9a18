#include "chat/session/roster.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "metadata/utf8.hpp"

namespace chat::session {

using native::model::MembershipKind;

ChatEvent::Roster roster_snapshot(const MemberMap& members, std::uint8_t index, bool complete) {
  struct Row {
    std::string key;
    ChatUser user;
  };
  std::vector<Row> rows;
  rows.reserve(members.size());
  for (const auto& [handle, member] : members) {
    rows.push_back(Row{metadata::utf8::to_lower(member.display_name.value_or("")), member.user(handle)});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.key != b.key) return a.key < b.key;  // std::string compares bytes, shorter prefix first
    return a.user.id < b.user.id;
  });
  ChatEvent::Roster roster;
  roster.members.reserve(rows.size());
  for (auto& row : rows) roster.members.push_back(std::move(row.user));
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
        if (notify) {
          events.push_back(ChatEvent::MemberJoined{member.user(change.member_handle), page.channel_index});
        }
        members.insert_or_assign(change.member_handle, std::move(member));
        break;
      }
      case MembershipKind::Leave: {
        ChatUser user = bare_user(change.member_handle);
        if (auto found = members.find(change.member_handle); found != members.end()) {
          user = found->second.user(change.member_handle);
          members.erase(found);
        }
        if (notify) events.push_back(ChatEvent::MemberLeft{std::move(user), page.channel_index});
        break;
      }
      case MembershipKind::Status: {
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
