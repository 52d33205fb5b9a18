#pragma once

// The offset tables of a metadata blob and the record extents derived from
// them. Records carry no length of their own: each one ends where the next
// larger distinct offset begins.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "error/error.hpp"

namespace metadata {

// The big-endian u32 at `position`; the caller has checked the bounds.
// Example: load_be32({0x00, 0x00, 0x01, 0x02}) == 258.
inline std::uint32_t load_be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

// An ordered map from record offset to record end, kept as a sorted flat list
// so that a look-up is one binary search over contiguous memory.
class RecordEnds {
 public:
  RecordEnds() = default;
  explicit RecordEnds(std::vector<std::pair<std::uint32_t, std::uint64_t>> sorted) : entries_(std::move(sorted)) {}

  // The end of the record starting at `offset`, when such a record exists.
  std::optional<std::uint64_t> end_of(std::uint32_t offset) const;
  std::size_t size() const { return entries_.size(); }
  const std::vector<std::pair<std::uint32_t, std::uint64_t>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::uint32_t, std::uint64_t>> entries_;
};

// `count` big-endian u32 values starting at `position`.
// Example: read_offset_table({0,0,0,5, 0,0,0,9}, 0, 2) == {5, 9}.
error::Result<std::vector<std::uint32_t>> read_offset_table(std::span<const std::uint8_t> blob, std::uint64_t position,
                                                            std::uint64_t count);

// Every entry must lie in [start, end); zeros are skipped when allowed.
// Example: validate_offsets({0, 40}, 30, 50, true, "string") succeeds.
error::Result<void> validate_offsets(const std::vector<std::uint32_t>& offsets, std::uint64_t start, std::uint64_t end,
                                     bool zero_allowed, std::string_view region);

// Each distinct offset mapped to the next larger distinct offset, the largest
// to `region_end`.
// Example: record_ends({30, 20, 30}, 50, false) maps 20 -> 30 and 30 -> 50.
RecordEnds record_ends(const std::vector<std::uint32_t>& offsets, std::uint64_t region_end, bool skip_zeros);

// The non-zero entries, in table order. Example: nonzero_offsets({0, 7, 0, 3}) == {7, 3}.
std::vector<std::uint32_t> nonzero_offsets(const std::vector<std::uint32_t>& offsets);

// The big-endian u32 at each offset.
error::Result<std::vector<std::uint32_t>> read_record_words(std::span<const std::uint8_t> blob,
                                                            const std::vector<std::uint32_t>& offsets);

// The smallest non-zero value. Example: smallest_nonzero({0, 9, 4}) == 4; none for {0, 0}.
std::optional<std::uint32_t> smallest_nonzero(const std::vector<std::uint32_t>& values);

}  // namespace metadata
