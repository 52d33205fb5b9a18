#pragma once

#include <cstdint>

#include "native/model/debug_form.hpp"

namespace native::model {

// A portrait reference: an atlas table and a tile offset in it. The presence
// identity carries one; the chat session's portrait code resolves it.
struct ImageTableEntry {
  std::uint16_t table_id = 0;
  std::uint16_t offset = 0;
  friend auto operator<=>(const ImageTableEntry&, const ImageTableEntry&) = default;
};

inline DebugNode debug_node(const ImageTableEntry& v) {
  return record("ImageTableEntry", "table_id", v.table_id, "offset", v.offset);
}

}  // namespace native::model
