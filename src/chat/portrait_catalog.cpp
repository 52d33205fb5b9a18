#include "chat/portrait_catalog.hpp"

#include <algorithm>
#include <array>

namespace chat::portrait_catalog {

namespace {

// The rows whose keys we know. Keys that no row names resolve to no
// portrait, and the member or friend is shown without one.
constexpr std::array<Row, 7> kRows = {{
    {0x000dd08f, {5, 8}},
    {0x004306a7, {3, 28}},
    {0x09f1c26b, {8, 19}},  // shares its portrait with 0xd31e5d84
    {0x78d9b94a, {6, 34}},
    {0xd31e5d84, {8, 19}},
    {0xff8284cf, {16, 8}},
    {0xffa2099c, {10, 28}},
}};

constexpr bool sorted_without_repeats() {
  for (std::size_t i = 1; i < kRows.size(); ++i) {
    if (kRows[i - 1].key >= kRows[i].key) return false;
  }
  return true;
}
static_assert(sorted_without_repeats(), "the binary search needs ascending keys");

}  // namespace

std::optional<ImageTableEntry> lookup(std::uint32_t key) {
  const auto row =
      std::lower_bound(kRows.begin(), kRows.end(), key, [](const Row& r, std::uint32_t k) { return r.key < k; });
  if (row == kRows.end() || row->key != key) return std::nullopt;
  return row->portrait;
}

std::span<const Row> rows() { return kRows; }

}  // namespace chat::portrait_catalog
