/*
 * Reads tables of big-endian u32 values from a byte span and turns their offsets into record
 * extents. The functions share no state: a caller reads a table, validates it against its region,
 * then passes it to record_ends, which does no range check of its own. The resulting RecordEnds
 * answers look-ups by binary search, so its entries must be in ascending offset order. Functions
 * that can fail report a metadata error through Result.
 */
#include "metadata/offset_tables.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace metadata {

using error::Error;
using error::fail;

std::optional<std::uint64_t> RecordEnds::end_of(std::uint32_t offset) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), offset,
                                   [](const auto& entry, std::uint32_t key) { return entry.first < key; });
  // lower_bound gives the first entry not below `offset`, which may be a later record, so the key
  // must match exactly. With records at 20 and 30, a look-up of 25 lands on 30 and yields nothing.
  if (it == entries_.end() || it->first != offset) return std::nullopt;
  return it->second;
}

error::Result<std::vector<std::uint32_t>> read_offset_table(std::span<const std::uint8_t> blob, std::uint64_t position,
                                                            std::uint64_t count) {
  std::vector<std::uint32_t> table;
  if (count == 0) return table;
  // The whole table must lie in the blob; checking once up front reports the
  // same failure as reading entry by entry would, without the loop.
  if (position > blob.size() || count > (blob.size() - position) / 4) {
    return fail(Error::metadata("u32 metadata is truncated"));
  }
  // `count` is now known to fit: 10 bytes after `position` allow at most 10 / 4 = 2 entries.
  // Dividing the remaining size, not multiplying `count`, keeps a huge count from wrapping past
  // the check.
  table.resize(count);
  const std::uint8_t* p = blob.data() + position;
  for (std::uint64_t i = 0; i < count; ++i) table[i] = load_be32(p + 4 * i);
  return table;
}

error::Result<void> validate_offsets(const std::vector<std::uint32_t>& offsets, std::uint64_t start, std::uint64_t end,
                                     bool zero_allowed, std::string_view region) {
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    const std::uint32_t offset = offsets[i];
    if (zero_allowed && offset == 0) continue;
    if (offset < start || offset >= end) {
      return fail(Error::metadata(fmt::format("{} offset for type {} is outside its data region", region, i)));
    }
  }
  return {};
}

RecordEnds record_ends(const std::vector<std::uint32_t>& offsets, std::uint64_t region_end, bool skip_zeros) {
  std::vector<std::uint32_t> sorted;
  sorted.reserve(offsets.size());
  for (std::uint32_t offset : offsets) {
    if (skip_zeros && offset == 0) continue;
    sorted.push_back(offset);
  }
  std::sort(sorted.begin(), sorted.end());
  // Types may share a record. Without removing duplicates, a repeated offset would be its own
  // successor and give a record of zero length.
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::vector<std::pair<std::uint32_t, std::uint64_t>> entries;
  entries.reserve(sorted.size());
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const std::uint64_t end = i + 1 < sorted.size() ? sorted[i + 1] : region_end;
    entries.emplace_back(sorted[i], end);
  }
  return RecordEnds(std::move(entries));
}

std::vector<std::uint32_t> nonzero_offsets(const std::vector<std::uint32_t>& offsets) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t offset : offsets) {
    if (offset != 0) out.push_back(offset);
  }
  return out;
}

error::Result<std::vector<std::uint32_t>> read_record_words(std::span<const std::uint8_t> blob,
                                                            const std::vector<std::uint32_t>& offsets) {
  std::vector<std::uint32_t> words;
  words.reserve(offsets.size());
  for (std::uint32_t offset : offsets) {
    // The size test comes first because `blob.size() - 4` would wrap for a blob shorter than 4
    // bytes.
    if (blob.size() < 4 || offset > blob.size() - 4) {
      return fail(Error::metadata("u32 metadata is truncated"));
    }
    words.push_back(load_be32(blob.data() + offset));
  }
  return words;
}

std::optional<std::uint32_t> smallest_nonzero(const std::vector<std::uint32_t>& values) {
  std::optional<std::uint32_t> smallest;
  for (std::uint32_t value : values) {
    if (value != 0 && (!smallest || value < *smallest)) smallest = value;
  }
  return smallest;
}

}  // namespace metadata
