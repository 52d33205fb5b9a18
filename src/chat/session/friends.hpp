#pragma once

// The user's friends as the session keeps them, and the whole list it hands
// to the window. Network thread only (inside the chat session).

#include <map>
#include <optional>
#include <vector>

#include "chat/chat_friend.hpp"
#include "native/model/friend_records.hpp"
#include "native/model/identity.hpp"

namespace chat::session {

class PresenceTracker;

// Friends by identity: every account before every character.
using FriendMap = std::map<native::model::FriendIdentity, native::model::FriendEntry>;

// Applies a friends page in order: Remove drops the friend; Add and Modify
// both merge, each field the update carries replacing the stored one (an
// absent field never clears one), or insert a friend not yet known.
void apply_friend_updates(FriendMap& friends, const std::vector<native::model::FriendUpdate>& updates);

// Gives account friends their StarCraft II toon: for each entry of program
// 0x5332 whose account is a friend, the toon name always, the profile when
// the entry carries one. Entries of other programs and of unknown accounts
// change nothing.
void apply_friend_toons(FriendMap& friends, const native::model::FriendToonPage& page);

// The list for the window: one entry per distinct Unicode lower-case name,
// sorted by it (as UTF-8 bytes). A friend is named by its display name, else
// its full name, trimmed; a blank name leaves it out. Friends sharing a
// name merge into the first in map order, which takes a later one's
// portrait when it has none and its presence and target when the later one
// is online (states 0 to 3) and the first is not.
// Each entry carries, besides its key, every identity the session knows
// stands behind it (see ChatFriend::aliases).
// Example: alice, Bob and carol come out in that order; "Bob#1" (account,
// offline) and "bob#1" (character, in game) give one "Bob#1", in game,
// keyed by the account with the character among its aliases.
std::vector<ChatFriend> friend_snapshot(const FriendMap& friends, const PresenceTracker& presence);

// The friend whose known toon is `toon`, whole (region, program, realm and
// name bytes), as the list shows her; none when no friend's toon is, or when
// that friend is left out of the list for want of a name. Names alone never
// decide: another character with her name, or her battle tag's name, is not
// her.
// Example: "Artanis#1", whose toon page named { 1, 0x5332, 1, "Artanis" },
// is found by that toon, not by { 1, 0x5332, 2, "Artanis" } nor by
// { 1, 0x5332, 1, "Artanis#123" }.
std::optional<ChatFriend> friend_of_toon(const FriendMap& friends, const PresenceTracker& presence,
                                         const native::model::ToonFullName& toon);

// The key of a friend's whisper conversation: the account, or the
// character's handle.
// Example: Account { id: 5 } gives PartnerKey::Account{5}.
PartnerKey partner_key_of(const native::model::FriendIdentity& identity);

// The friend whose conversation `key` names (her account, or her
// character's handle), as the list shows her; none when no friend is it.
std::optional<ChatFriend> friend_with_key(const FriendMap& friends, const PresenceTracker& presence,
                                          const PartnerKey& key);

// A character friend's toon handle: a region above 255 is taken as 1.
// Example: Character { program_id: 0x5332, region: 300, realm: 1, id: 5 }
// gives ToonHandle { region: 1, program_id: 0x5332, realm: 1, id: 5 }.
native::model::ToonHandle toon_handle_of(const native::model::FriendCharacter& character);

}  // namespace chat::session
