/*
 * Decodes the integers of a dump record, checking the record's bounds before it touches a byte.
 * read_integer_range builds on read_bsn_integer, and each reader hands back the position after its
 * value so that calls can be chained.
 */
#include "error/try.hpp"
#include "metadata/record_readers.hpp"

#include <fmt/format.h>

#include "metadata/offset_tables.hpp"

namespace metadata {

using error::Error;
using error::fail;

error::Result<std::pair<Int128, std::size_t>> read_bsn_integer(std::span<const std::uint8_t> record,
                                                               std::size_t position, std::uint8_t encoding) {
  if (encoding >= 8) {
    return fail(Error::metadata(fmt::format("unknown BSN integer encoding {}", encoding)));
  }
  const std::size_t width = encoding_width(encoding);
  // Checked first so that `position + width` in the next test cannot wrap.
  if (position > SIZE_MAX - width) return fail(Error::metadata("integer metadata overflows"));
  if (position + width > record.size()) return fail(Error::metadata("integer metadata is truncated"));
  unsigned __int128 raw = 0;
  for (std::size_t i = 0; i < width; ++i) raw = (raw << 8) | record[position + i];
  Int128 value = static_cast<Int128>(raw);
  const bool is_signed = (encoding & 1) == 0;
  if (is_signed && (record[position] & 0x80) != 0) {
    // Fills the bits above the stored width with ones. With encoding 2 the bytes FF FE give raw
    // 0xFFFE, and setting everything from bit 16 up makes it -2. The width is at most 8 bytes, so
    // the shift stays below 128.
    value = static_cast<Int128>(raw | (~static_cast<unsigned __int128>(0) << (8 * width)));
  }
  return std::pair{value, position + width};
}

error::Result<std::pair<IntegerRange, std::size_t>> read_integer_range(std::span<const std::uint8_t> record,
                                                                       bool fixed_form) {
  if (record.size() < 2) return fail(Error::metadata("integer-range metadata is truncated"));
  const std::uint8_t encoding = record[1];
  if (fixed_form) {
    auto value = TRY(read_bsn_integer(record, 2, encoding));
    return std::pair{IntegerRange::fixed(value.first), value.second};
  }
  if (record.size() == 2) return fail(Error::metadata("integer-range control byte is missing"));
  // The low seven bits and the top bit are separate arguments of the range: 0x88 passes 8 and
  // true. The fixed form has no control byte, so its value starts one byte earlier, at 2.
  const std::uint8_t control = record[2];
  // Both bounds use the one encoding from byte 1, and the maximum starts where the minimum ended.
  auto min = TRY(read_bsn_integer(record, 3, encoding));
  auto max = TRY(read_bsn_integer(record, min.second, encoding));
  return std::pair{IntegerRange::range(control & 0x7F, min.first, max.first, (control >> 7) != 0), max.second};
}

error::Result<std::pair<std::uint32_t, std::size_t>> read_u32(std::span<const std::uint8_t> record,
                                                              std::size_t position) {
  if (position > record.size() || record.size() - position < 4) {
    return fail(Error::metadata("u32 metadata is truncated"));
  }
  return std::pair{load_be32(record.data() + position), position + 4};
}

}  // namespace metadata
