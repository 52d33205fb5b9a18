#pragma once

// The two records of the presence service: field announcements and presence
// updates, as the incoming decoder reads them from their bit layouts.

#include <cstdint>
#include <optional>
#include <vector>

#include "native/model/debug_form.hpp"

namespace native::model {

// The four announcement bits of a field, carried but not interpreted:
// bit 0 = b2, bit 1 = b3, bit 2 = b5, bit 3 = b1; bits 4 to 7 are 0.
struct PresenceFieldFlags {
  std::uint8_t bits = 0;
  friend auto operator<=>(const PresenceFieldFlags&, const PresenceFieldFlags&) = default;
};

struct PresenceField {
  std::uint32_t handle = 0;
  std::uint8_t identifier = 0;  // 0 to 25, or 255
  PresenceFieldFlags flags;
  // The size of every value of the field; absent: each update brings it.
  std::optional<std::uint16_t> fixed_size;
  friend bool operator==(const PresenceField&, const PresenceField&) = default;
};

// At most 100 entries, in announcement order.
struct PresenceFields {
  std::vector<PresenceField> entries;
  friend bool operator==(const PresenceFields&, const PresenceFields&) = default;
};

struct PresenceUpdate {
  std::uint32_t local_presence_id = 0;   // 0 = none
  std::uint32_t master_presence_id = 0;  // 0 = none
  std::vector<std::uint8_t> field_data;  // the values of `handles`, one after another
  std::vector<std::uint32_t> cleared_handles;
  std::vector<std::uint32_t> handles;
  std::vector<std::uint16_t> variable_sizes;  // used in order by handles without a fixed size
  bool online = false;
  friend bool operator==(const PresenceUpdate&, const PresenceUpdate&) = default;
};

// Example: PresenceFieldFlags(9).
inline DebugNode debug_node(const PresenceFieldFlags& v) {
  return DebugNode::tuple("PresenceFieldFlags", {to_node(v.bits)});
}
inline DebugNode debug_node(const PresenceField& v) {
  return record("PresenceField", "handle", v.handle, "identifier", v.identifier, "flags", v.flags, "fixed_size",
                v.fixed_size);
}
inline DebugNode debug_node(const PresenceFields& v) { return record("PresenceFields", "entries", v.entries); }
inline DebugNode debug_node(const PresenceUpdate& v) {
  return record("PresenceUpdate", "local_presence_id", v.local_presence_id, "master_presence_id", v.master_presence_id,
                "field_data", v.field_data, "cleared_handles", v.cleared_handles, "handles", v.handles,
                "variable_sizes", v.variable_sizes, "online", v.online);
}

}  // namespace native::model
