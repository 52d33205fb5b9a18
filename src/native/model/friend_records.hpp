/*
 * Plain value types for pages of friends, friends' toons and blocked accounts, with the functions
 * that turn them into debug trees. A friends page holds updates, and an update pairs an operation
 * with an entry whose identity is either an account or a character. Records compare member by
 * member, and the two identity types can also be ordered. The debug functions are found through
 * the namespace of their argument when to_node meets a record, so they must stay in this namespace
 * with the types.
 */
#pragma once

// The records of the friends service (slot 3): pages of the friend list, of
// friends' toons and of blocked accounts.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "native/model/debug_form.hpp"
#include "native/model/identity.hpp"
#include "native/model/identity_debug.hpp"

namespace native::model {

enum class FriendOperation : std::uint8_t { Add, Remove, Modify };

// A friend known by Battle.net account.
struct FriendAccount {
  std::uint32_t id = 0;
  // The defaulted comparison also supplies equality. Together with the one in FriendCharacter it
  // makes FriendIdentity ordered: the variant compares the alternative first, so an account sorts
  // before a character whatever their ids.
  friend auto operator<=>(const FriendAccount&, const FriendAccount&) = default;
};
// A friend known by character.
struct FriendCharacter {
  std::uint32_t program_id = 0;
  std::uint32_t region = 0;
  std::uint32_t realm = 0;
  std::uint64_t id = 0;
  // Compares in declaration order: program, region, realm, then id. Moving a field would change
  // how characters sort.
  friend auto operator<=>(const FriendCharacter&, const FriendCharacter&) = default;
};
// Account first, then Character.
using FriendIdentity = std::variant<FriendAccount, FriendCharacter>;

// The identity is the one part that is present in every entry; a default-made entry holds account
// 0. The optional parts keep "absent" apart from "empty text", and the two compare as different.
struct FriendEntry {
  FriendIdentity identity;
  std::optional<std::string> display_name;  // for a character friend, the character's name
  std::optional<std::string> full_name;     // the account holder's given name and surname
  std::optional<std::string> note;
  std::optional<ProfileAddress> profile;
  std::optional<ToonFullName> toon_name;
  friend bool operator==(const FriendEntry&, const FriendEntry&) = default;
};

// The same full entry type is carried for all three operations, Remove included.
struct FriendUpdate {
  FriendOperation operation = FriendOperation::Add;
  FriendEntry entry;
  friend bool operator==(const FriendUpdate&, const FriendUpdate&) = default;
};

struct FriendsPage {
  std::vector<FriendUpdate> updates;  // 0 to 64, in wire order
  // Has three states, which print as None, Some(false) and Some(true). Test the value as well as
  // its presence: an optional holding false still counts as set.
  std::optional<bool> complete;
  friend bool operator==(const FriendsPage&, const FriendsPage&) = default;
};

struct FriendToon {
  std::uint32_t account_id = 0;
  std::uint32_t program_id = 0;  // equal to toon_name's
  std::optional<ProfileAddress> profile;
  // Not optional, unlike the toon name of a FriendEntry.
  ToonFullName toon_name;
  friend bool operator==(const FriendToon&, const FriendToon&) = default;
};

struct FriendToonPage {
  std::vector<FriendToon> entries;  // 0 to 100
  // A plain flag here, so an unset one cannot be told from false.
  bool complete = false;
  friend bool operator==(const FriendToonPage&, const FriendToonPage&) = default;
};

struct AccountBlockEntry {
  std::uint32_t account_id = 0;
  std::optional<std::string> nickname;
  std::optional<std::string> full_name;
  // Kept and printed as a bare number.
  std::uint32_t role = 0;
  friend bool operator==(const AccountBlockEntry&, const AccountBlockEntry&) = default;
};

struct AccountBlockPage {
  std::vector<AccountBlockEntry> entries;  // 0 to 64
  // Optional as in FriendsPage, so the same care applies when testing it.
  std::optional<bool> complete;
  friend bool operator==(const AccountBlockPage&, const AccountBlockPage&) = default;
};

inline DebugNode debug_node(const FriendOperation& v) {
  switch (v) {
    case FriendOperation::Add: return DebugNode::atom("Add");
    case FriendOperation::Remove: return DebugNode::atom("Remove");
    case FriendOperation::Modify: return DebugNode::atom("Modify");
  }
  // Reached for a number outside the three names, which an enum with a fixed underlying type can
  // hold. The switch has no default label, so compilers that warn about unhandled enumerators can
  // point here when one is added.
  return DebugNode::atom("?");
}
// "Account(5)" or "Character { program_id: .., region: .., realm: .., id: .. }".
inline DebugNode debug_node(const FriendAccount& v) { return DebugNode::tuple("Account", {to_node(v.id)}); }
// Prints the tag "Character", not the type's name. The variant adds no wrapper of its own, so an
// entry shows "identity: Character { .. }" or "identity: Account(5)".
inline DebugNode debug_node(const FriendCharacter& v) {
  return record("Character", "program_id", v.program_id, "region", v.region, "realm", v.realm, "id", v.id);
}
// Names and values are paired by hand in declaration order. A field added to the struct stays out
// of the debug text until it is added here too.
inline DebugNode debug_node(const FriendEntry& v) {
  return record("FriendEntry", "identity", v.identity, "display_name", v.display_name, "full_name", v.full_name, "note",
                v.note, "profile", v.profile, "toon_name", v.toon_name);
}
inline DebugNode debug_node(const FriendUpdate& v) {
  return record("FriendUpdate", "operation", v.operation, "entry", v.entry);
}
// An empty page without the flag prints FriendsPage { updates: [], complete: None }.
inline DebugNode debug_node(const FriendsPage& v) {
  return record("FriendsPage", "updates", v.updates, "complete", v.complete);
}
inline DebugNode debug_node(const FriendToon& v) {
  return record("FriendToon", "account_id", v.account_id, "program_id", v.program_id, "profile", v.profile, "toon_name",
                v.toon_name);
}
// Here the flag prints as bare true or false, without Some.
inline DebugNode debug_node(const FriendToonPage& v) {
  return record("FriendToonPage", "entries", v.entries, "complete", v.complete);
}
inline DebugNode debug_node(const AccountBlockEntry& v) {
  return record("AccountBlockEntry", "account_id", v.account_id, "nickname", v.nickname, "full_name", v.full_name,
                "role", v.role);
}
inline DebugNode debug_node(const AccountBlockPage& v) {
  return record("AccountBlockPage", "entries", v.entries, "complete", v.complete);
}

}  // namespace native::model
