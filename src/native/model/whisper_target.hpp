#pragma once

// The addressee of a whisper as the whisper request reads it. The chat
// session hands it only presence ids; whom the window whispers to is the
// chat layer's own chat::WhisperTarget, of the same kinds.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "native/model/debug_form.hpp"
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

// The trace form. Example: Presence(7), Name("bob"),
// ToonHandle(ToonHandle { region: 2, program_id: 21298, realm: 1, id: 5 }).
DebugNode debug_node(const WhisperTarget& target);

}  // namespace native::model
