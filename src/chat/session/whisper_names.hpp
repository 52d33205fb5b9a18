#pragma once

// How a typed name or a whisper's other party is matched with a friend or a
// conversation. Pure; any thread.

#include <string_view>

#include "chat/player_names.hpp"
#include "native/model/friend_records.hpp"

namespace chat::session {

// Whether a typed name names this friend: its display name, then its full
// name, each trimmed of white space, matches the typed name (ASCII case
// ignored) whole, without its discriminator, or by its first word.
// Example: a friend shown as "Bob#1234" is named by "bob", "BOB#1234";
// one with the full name "Ann Lee" by "ann".
bool names_match(const native::model::FriendEntry& entry, std::string_view typed);

}  // namespace chat::session
