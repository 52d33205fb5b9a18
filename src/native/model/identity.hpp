#pragma once

// The identities of toons and profiles that requests, records and the
// presence directory carry. They order member by member in declared order,
// so they can key ordered maps.

#include <compare>
#include <cstdint>
#include <string>

#include "native/model/debug_form.hpp"

namespace native::model {

// The numeric identity of a toon. A program id that arrives as a
// four-character code is that code's 32-bit value ("S2" is 0x5332).
struct ToonHandle {
  std::uint8_t region = 0;
  std::uint32_t program_id = 0;
  std::uint32_t realm = 0;
  std::uint64_t id = 0;
  friend auto operator<=>(const ToonHandle&, const ToonHandle&) = default;
};

// A toon known by name.
struct ToonFullName {
  std::uint8_t region = 0;
  std::uint32_t program_id = 0;
  std::uint32_t realm = 0;
  std::string name;
  friend auto operator<=>(const ToonFullName&, const ToonFullName&) = default;
};

// The address of a profile record.
struct ProfileAddress {
  std::uint32_t label = 0;
  std::uint64_t id = 0;
  friend auto operator<=>(const ProfileAddress&, const ProfileAddress&) = default;
};

// Example: ToonHandle { region: 1, program_id: 7, realm: 1, id: 42 }.
inline DebugNode debug_node(const ToonHandle& v) {
  return record("ToonHandle", "region", v.region, "program_id", v.program_id, "realm", v.realm, "id", v.id);
}
inline DebugNode debug_node(const ToonFullName& v) {
  return record("ToonFullName", "region", v.region, "program_id", v.program_id, "realm", v.realm, "name", v.name);
}
inline DebugNode debug_node(const ProfileAddress& v) { return record("ProfileAddress", "label", v.label, "id", v.id); }

}  // namespace native::model
