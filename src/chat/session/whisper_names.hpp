#pragma once

// How a typed name or a whisper's other party is matched with a friend or a
// conversation. Pure; any thread.

#include <string_view>

#include "native/model/friend_records.hpp"

namespace chat::session {

// The name without a trailing discriminator: the part before the last '#'
// when that '#' is not the first character and only ASCII digits (at least
// one) follow it; otherwise the whole name.
// Example: "Name#123" gives "Name"; "A#1#2" gives "A#1"; "#123", "Name#"
// and "Name#12a" stay as they are.
std::string_view split_discriminator(std::string_view name);

// Equal byte lengths and equal bytes, ASCII letters compared without case.
// Example: ("NAME", "name") matches; ("Émile", "émile") does not.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// Whether a typed name names this friend: its display name, then its full
// name, each trimmed of white space, matches the typed name (ASCII case
// ignored) whole, without its discriminator, or by its first word.
// Example: a friend shown as "Bob#1234" is named by "bob", "BOB#1234";
// one with the full name "Ann Lee" by "ann".
bool names_match(const native::model::FriendEntry& entry, std::string_view typed);

}  // namespace chat::session
