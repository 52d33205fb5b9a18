#pragma once

#include <cstdint>

namespace chat {

// A portrait reference: an atlas table and a tile offset in it, as members,
// friends and the account carry it. The session fills it in from the
// presence identity and the portrait catalogue.
struct ImageTableEntry {
  std::uint16_t table_id = 0;
  std::uint16_t offset = 0;
  friend auto operator<=>(const ImageTableEntry&, const ImageTableEntry&) = default;
};

}  // namespace chat
