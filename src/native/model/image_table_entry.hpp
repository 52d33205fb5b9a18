#pragma once

#include <cstdint>

namespace native::model {

// A portrait reference: an atlas table and a tile offset in it. The presence
// identity carries one; the chat session's portrait code resolves it, and
// members, friends and the account carry it to the window. Like the
// identities it brings in nothing else of this layer.
struct ImageTableEntry {
  std::uint16_t table_id = 0;
  std::uint16_t offset = 0;
  friend auto operator<=>(const ImageTableEntry&, const ImageTableEntry&) = default;
};

}  // namespace native::model
