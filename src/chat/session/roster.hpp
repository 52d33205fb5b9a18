#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "chat/chat_event.hpp"
#include "chat/session/joined_channel.hpp"
#include "chat/session/roster_order.hpp"
#include "native/model/chat_records.hpp"

namespace chat::session {

// The whole member list of one channel in roster order: by the name
// lower-cased with the full Unicode mapping (no name counts as ""), compared
// as UTF-8 bytes, then by member handle.
// Example: alice (5), Bob (9), bob (3) and a nameless member (7) come out as
// 7, alice, bob (3), Bob (9).
ChatEvent::Roster roster_snapshot(const MemberMap& members, std::uint8_t index, bool complete);

// The same snapshot, with `order` kept from the channel's snapshot before.
ChatEvent::Roster roster_snapshot(const MemberMap& members, RosterOrder& order, std::uint8_t index, bool complete);

// Applies a member page change by change: a Join replaces the whole member,
// a Leave removes it, a Status sets the names it carries (making an empty
// member first when needed). With `notify` set, every Join and Leave
// appends its MemberJoined or MemberLeft to `events` (a Leave of an unknown
// handle too, with a user known only by that handle).
void apply_membership_page(MemberMap& members, const native::model::ChatMembership& page, bool notify,
                           std::vector<ChatEvent>& events);

}  // namespace chat::session
