#pragma once

#include <cstdint>

namespace native::model {

// The presence state a member, a friend or the account shows, read from a
// presence's fields; the window shows its word and icon. Like the identities
// it brings in nothing else of this layer.
enum class PresenceState : std::uint8_t {
  Available = 0,  // "Available"
  Away = 1,       // "Away"
  Busy = 2,       // "Busy"
  InGame = 3,     // "In Game"
  Offline = 4,    // "Offline"
  Unknown = 5,    // "Presence unknown"
};

// Available, Away, Busy and In Game are online; Offline and Unknown are not.
constexpr bool is_online(PresenceState state) {
  switch (state) {
    case PresenceState::Available:
    case PresenceState::Away:
    case PresenceState::Busy:
    case PresenceState::InGame: return true;
    case PresenceState::Offline:
    case PresenceState::Unknown: return false;
  }
  return false;
}

}  // namespace native::model
