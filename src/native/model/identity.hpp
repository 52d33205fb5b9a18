#pragma once

// The identities of toons and profiles that requests, records and the
// presence directory carry, and the chat layer's records after them. They
// order member by member in declared order, so they can key ordered maps.
// The window reaches them through the chat layer, so they bring in nothing
// else of this layer (their trace forms are in identity_debug.hpp).

#include <compare>
#include <cstdint>
#include <string>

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

}  // namespace native::model
