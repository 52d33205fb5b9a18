#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "chat/toon_identity.hpp"

namespace chat {

// Whom a whisper goes to. The session resolves every kind down to a
// presence id before anything is sent.
struct WhisperTarget {
  struct Presence {
    std::uint32_t presence_id = 0;
    friend auto operator<=>(const Presence&, const Presence&) = default;
  };
  // A Battle.net account id.
  struct Account {
    std::uint32_t account_id = 0;
    friend auto operator<=>(const Account&, const Account&) = default;
  };
  struct ToonHandle {
    chat::ToonHandle handle;
    friend auto operator<=>(const ToonHandle&, const ToonHandle&) = default;
  };
  struct ToonName {
    ToonFullName name;
    friend auto operator<=>(const ToonName&, const ToonName&) = default;
  };
  // A name as the user typed it, matched against the friends list.
  struct Name {
    std::string name;
    friend auto operator<=>(const Name&, const Name&) = default;
  };

  // The kinds in tag order.
  std::variant<Presence, Account, ToonHandle, ToonName, Name> value;

  WhisperTarget(Presence target) : value(target) {}
  WhisperTarget(Account target) : value(target) {}
  WhisperTarget(ToonHandle target) : value(target) {}
  WhisperTarget(ToonName target) : value(std::move(target)) {}
  WhisperTarget(Name target) : value(std::move(target)) {}

  friend bool operator==(const WhisperTarget&, const WhisperTarget&) = default;
};

}  // namespace chat
