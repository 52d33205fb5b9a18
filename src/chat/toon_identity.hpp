#pragma once

// The identities of characters that whisper targets and conversation keys
// carry. They order member by member in declared order, so they can key
// ordered maps.

#include <compare>
#include <cstdint>
#include <string>

namespace chat {

// The numeric identity of a character. A program id that arrives as a
// four-character code is that code's 32-bit value ("S2" is 0x5332).
struct ToonHandle {
  std::uint8_t region = 0;
  std::uint32_t program_id = 0;
  std::uint32_t realm = 0;
  std::uint64_t id = 0;
  friend auto operator<=>(const ToonHandle&, const ToonHandle&) = default;
};

// A character known by name: region, program, realm and name together,
// which no other character has.
struct ToonFullName {
  std::uint8_t region = 0;
  std::uint32_t program_id = 0;
  std::uint32_t realm = 0;
  std::string name;
  friend auto operator<=>(const ToonFullName&, const ToonFullName&) = default;
};

}  // namespace chat
