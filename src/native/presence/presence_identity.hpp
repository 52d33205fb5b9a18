#pragma once

// What the chat session needs of one presence, derived from the raw field
// values the server sent for it: account, profile, character, portrait,
// clan tag and a presence state.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "native/model/debug_form.hpp"
#include "native/model/identity.hpp"
#include "native/model/identity_debug.hpp"
#include "native/model/image_table_entry.hpp"
#include "native/model/presence_records.hpp"
#include "native/model/presence_state.hpp"

namespace native::presence {

struct PresenceIdentity {
  std::optional<model::ProfileAddress> profile;
  std::optional<model::ToonHandle> toon;
  std::optional<std::string> clan_tag;           // trimmed, never empty
  std::optional<std::uint32_t> account;          // the Battle.net account id, never 0
  std::optional<model::ImageTableEntry> avatar;  // the portrait reference
  model::PresenceState presence_state = model::PresenceState::Unknown;
  friend bool operator==(const PresenceIdentity&, const PresenceIdentity&) = default;
};

// The stored field values of one presence, by handle.
using PresenceRecord = std::map<std::uint32_t, std::vector<std::uint8_t>>;
// The announced fields, by handle.
using AnnouncedFields = std::map<std::uint32_t, model::PresenceField>;

// Reads the fixed handles with their byte layouts (big-endian numbers); a
// value without the required form contributes nothing. Never fails.
// Example: handle 0x10005 holding 00 00 03 E8 (and no 0x1001B) gives account 1000.
PresenceIdentity build_identity(const PresenceRecord& record, const AnnouncedFields& announced,
                                std::optional<bool> online);

model::DebugNode debug_node(const PresenceIdentity& v);

}  // namespace native::presence
