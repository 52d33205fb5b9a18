#pragma once

// The addressee of a whisper: whom the window whispers to (as
// chat::WhisperTarget), and what the whisper request reads, which the chat
// session hands only presence ids. Like the identities it brings in nothing
// else of this layer.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "native/model/identity.hpp"

namespace native::model {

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
    native::model::ToonHandle handle;
    friend auto operator<=>(const ToonHandle&, const ToonHandle&) = default;
  };
  struct ToonName {
    native::model::ToonFullName name;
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

}  // namespace native::model
