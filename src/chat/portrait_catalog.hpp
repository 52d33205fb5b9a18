#pragma once

// The portrait catalogue: the portrait keys that profiles carry, each with
// the atlas tile that shows it. A constant table sorted by key; searching it
// allocates nothing. Pure; any thread.

#include <cstdint>
#include <optional>
#include <span>

#include "chat/image_table_entry.hpp"

namespace chat::portrait_catalog {

struct Row {
  std::uint32_t key = 0;
  ImageTableEntry portrait;
};

// The portrait of exactly that key, or none.
// Example: lookup(0x78d9b94a) gives table 6, offset 34; lookup(0x78d9b94b)
// gives none.
std::optional<ImageTableEntry> lookup(std::uint32_t key);

// The rows, in ascending key order.
std::span<const Row> rows();

}  // namespace chat::portrait_catalog
