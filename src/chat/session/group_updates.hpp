#pragma once

#include "chat/chat_event.hpp"
#include "native/model/club_records.hpp"

namespace chat::session {

// A group the user belongs to, from the list of the user's own groups.
// Example: ClubSummary { club_id: 9, name: Some("Koprulu"), kind: 1,
// category: 2, private: false } gives GroupUpdate { name: Some("Koprulu"),
// group_id: 9, private: false, member: true, kind: 1, category: 2 }.
ChatEvent::GroupUpdate group_update_from_summary(const native::model::ClubSummary& summary);

// A group described by a group-information answer: the same, with member
// false.
ChatEvent::GroupUpdate group_update_from_info(const native::model::ClubSummary& summary);

}  // namespace chat::session
