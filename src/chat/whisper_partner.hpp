#pragma once

// The other party of a whisper conversation, as the session knows them.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "chat/chat_user.hpp"
#include "chat/image_table_entry.hpp"
#include "chat/toon_identity.hpp"

namespace chat {

// Who a conversation is with, by the most lasting identity the session
// knows them by: their Battle.net account, else their character's handle,
// else their character's full name as the server named it (region,
// program, realm and name together, which no other character has). Never a
// name alone: a character named like a friend's battle tag is somebody else.
// Example: friend "Artanis#1" (account 5) is Account{5}; a character
// "Artanis#1" the server places on account 77 is Account{77}, and one it
// cannot place Toon{{1, 0x5332, 1, "Artanis#1"}}.
struct PartnerKey {
  struct Account {
    std::uint32_t id;  // value-initialised by the variant
    friend auto operator<=>(const Account&, const Account&) = default;
  };
  struct Character {
    ToonHandle handle;
    friend auto operator<=>(const Character&, const Character&) = default;
  };
  struct Toon {
    ToonFullName name;
    // 0 for the name as the session says it now. The window gives a
    // conversation under a name from an earlier connection a number of its
    // own once the name comes back, so that the one who has it now is
    // filed apart from whoever had it then; the session never does.
    std::uint32_t earlier = 0;
    friend auto operator<=>(const Toon&, const Toon&) = default;
  };

  std::variant<Account, Character, Toon> value;

  PartnerKey() = default;
  PartnerKey(Account key) : value(key) {}
  PartnerKey(Character key) : value(key) {}
  PartnerKey(Toon key) : value(std::move(key)) {}

  friend auto operator<=>(const PartnerKey&, const PartnerKey&) = default;
  friend bool operator==(const PartnerKey&, const PartnerKey&) = default;
};

// The other party of one whisper line: whom the conversation is with, the
// name it is shown by, and what the session knew of them when the line
// came (their presence, which a reply goes to while that session lasts, and
// its portrait and state).
struct WhisperPartner {
  PartnerKey key;
  std::string name;  // a friend's listed name, else the character's whole name
  std::optional<std::uint32_t> presence_id = std::nullopt;
  std::optional<ImageTableEntry> avatar = std::nullopt;
  PresenceState presence_state = PresenceState::Unknown;
  // Every identity the session knows the writer by: her character's full
  // name, its handle once the server named it, the account her presence
  // names, the friend whose toon page names her character. `key` is among
  // them unless it is a friend's conversation she shares, being listed
  // with another by name. They hold in the session that told them: a full
  // name is one character's only until it is renamed or given up, and a
  // toon page is that session's word.
  // Example: Juniper writing from "Juniper", handle 3001, whose presence
  // names account 77: Toon{"Juniper"}, Character{3001} and Account{77}.
  std::vector<PartnerKey> identities = {};
  // Of those, the ones that are hers whatever her character is called
  // later, in any session: her character's handle, and the account that
  // character's presence names.
  // Example: Juniper above: Account{77} and Character{3001}.
  std::vector<PartnerKey> lasting = {};
  friend bool operator==(const WhisperPartner&, const WhisperPartner&) = default;
};

}  // namespace chat
