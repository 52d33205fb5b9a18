// The debug forms of the chat records.

#include <string>
#include <type_traits>

#include "chat/chat_records_debug.hpp"

namespace chat {

using native::model::DebugNode;
using native::model::record;
using native::model::to_node;

// A channel key prints as its kind's name around its one value, with no braces, unlike the events
// below, whose payloads are records.
DebugNode debug_node(const ChatChannel& channel) {
  return std::visit(
      [](const auto& kind) -> DebugNode {
        using K = std::decay_t<decltype(kind)>;
        // The test must be if constexpr: each kind has its own field, so the branches for the
        // other kinds would not compile if they were kept.
        if constexpr (std::is_same_v<K, ChatChannel::Public>) {
          return DebugNode::tuple("Public", {to_node(kind.number)});
        } else if constexpr (std::is_same_v<K, ChatChannel::Private>) {
          return DebugNode::tuple("Private", {to_node(kind.name)});
        } else {
          // This branch takes whatever kind is left. A fourth kind added to the variant lands here
          // too, and compiles only if it has a club_id.
          return DebugNode::tuple("Club", {to_node(kind.club_id)});
        }
      },
      channel.value);
}

// Same shape as the channel key, except that the last kind prints one value or two.
DebugNode debug_node(const PartnerKey& key) {
  return std::visit(
      [](const auto& kind) -> DebugNode {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, PartnerKey::Account>) {
          return DebugNode::tuple("Account", {to_node(kind.id)});
        } else if constexpr (std::is_same_v<K, PartnerKey::Character>) {
          return DebugNode::tuple("Character", {to_node(kind.handle)});
        } else {
          // An earlier of 0 is left out, so the plain case stays short: name "Bob" gives
          // Toon("Bob") with earlier 0 and Toon("Bob", 2) with earlier 2.
          if (kind.earlier == 0) return DebugNode::tuple("Toon", {to_node(kind.name)});
          return DebugNode::tuple("Toon", {to_node(kind.name), to_node(kind.earlier)});
        }
      },
      key.value);
}

// Labels and values alternate in the argument list and are paired by hand. Nothing ties a label to
// its field, so a new member stays out of the trace until its pair is added here.
DebugNode debug_node(const WhisperPartner& partner) {
  return record("WhisperPartner", "key", partner.key, "name", partner.name, "presence_id", partner.presence_id,
                "avatar", partner.avatar, "presence_state", partner.presence_state, "identities", partner.identities,
                "lasting", partner.lasting);
}

DebugNode debug_node(const ChatUser& user) {
  return record("ChatUser", "name", user.name, "clan_tag", user.clan_tag, "presence_id", user.presence_id, "id",
                user.id, "avatar", user.avatar, "presence_state", user.presence_state);
}

DebugNode debug_node(const ChatFriend& entry) {
  return record("ChatFriend", "name", entry.name, "full_name", entry.full_name, "note", entry.note, "target",
                entry.target, "avatar", entry.avatar, "presence_state", entry.presence_state, "key", entry.key,
                "aliases", entry.aliases);
}

DebugNode debug_node(const BlockedAccount& account) {
  return record("BlockedAccount", "name", account.name, "full_name", account.full_name, "account_id",
                account.account_id);
}

namespace {

// One payload overload for each kind of event, picked by type in the visit at the end. They are
// not named debug_node because every kind converts implicitly to ChatEvent: a kind without its own
// overload would then convert back and recurse, whereas here it fails to compile.
DebugNode payload(const ChatEvent::ConferenceDescriptions& e) {
  return record("ConferenceDescriptions", "identifiers", e.identifiers, "is_last", e.is_last);
}
DebugNode payload(const ChatEvent::ChannelJoined& e) {
  return record("ChannelJoined", "channel", e.channel, "local_member", e.local_member, "index", e.index);
}
DebugNode payload(const ChatEvent::JoinFailed& e) {
  return record("JoinFailed", "channel", e.channel, "reason", e.reason);
}
DebugNode payload(const ChatEvent::Roster& e) {
  return record("Roster", "members", e.members, "complete", e.complete, "index", e.index);
}
DebugNode payload(const ChatEvent::MemberJoined& e) { return record("MemberJoined", "user", e.user, "index", e.index); }
DebugNode payload(const ChatEvent::MemberLeft& e) { return record("MemberLeft", "user", e.user, "index", e.index); }
DebugNode payload(const ChatEvent::Message& e) {
  return record("Message", "text", e.text, "author", e.author, "index", e.index);
}
DebugNode payload(const ChatEvent::Whisper& e) {
  return record("Whisper", "partner", e.partner, "text", e.text, "outgoing", e.outgoing, "writer_placed",
                e.writer_placed);
}
DebugNode payload(const ChatEvent::Friends& e) { return record("Friends", "friends", e.friends); }
DebugNode payload(const ChatEvent::BlockedAccounts& e) { return record("BlockedAccounts", "accounts", e.accounts); }
DebugNode payload(const ChatEvent::Idle& e) { return record("Idle", "slot", e.slot, "command", e.command); }
DebugNode payload(const ChatEvent::WhisperFailed& e) {
  return record("WhisperFailed", "partner", e.partner, "text", e.text, "reason", e.reason);
}
DebugNode payload(const ChatEvent::GroupInvitation& e) { return record("GroupInvitation", "group_id", e.group_id); }
DebugNode payload(const ChatEvent::GroupUpdate& e) {
  // The label is "private" although the member is is_private, so that is the word to search a
  // trace for.
  return record("GroupUpdate", "name", e.name, "group_id", e.group_id, "private", e.is_private, "member", e.member,
                "kind", e.kind, "category", e.category);
}
DebugNode payload(const ChatEvent::GroupSearchResults& e) {
  return record("GroupSearchResults", "group_ids", e.group_ids);
}

// The name is looked up by the variant's index, so the table must keep the order of
// ChatEvent::Value. Example: Idle is the eleventh kind, index 10, and kNames[10] is "Idle".
const char* kind_name(const ChatEvent::Value& value) {
  static constexpr const char* kNames[] = {"ConferenceDescriptions",
                                           "ChannelJoined",
                                           "JoinFailed",
                                           "Roster",
                                           "MemberJoined",
                                           "MemberLeft",
                                           "Message",
                                           "Whisper",
                                           "Friends",
                                           "BlockedAccounts",
                                           "Idle",
                                           "WhisperFailed",
                                           "GroupInvitation",
                                           "GroupUpdate",
                                           "GroupSearchResults"};
  // This checks the count only. Two kinds swapped in the variant but not in the table would still
  // compile and print under each other's names.
  static_assert(std::size(kNames) == std::variant_size_v<ChatEvent::Value>);
  return kNames[value.index()];
}

}  // namespace

// The kind's name appears twice, outside from kind_name and inside from the payload's record.
// Example: an invitation to group 7 gives GroupInvitation(GroupInvitation { group_id: 7 }).
DebugNode debug_node(const ChatEvent& event) {
  return DebugNode::tuple(kind_name(event.value),
                          {std::visit([](const auto& kind) { return payload(kind); }, event.value)});
}

}  // namespace chat
