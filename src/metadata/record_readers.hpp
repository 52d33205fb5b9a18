#pragma once

// Readers of the integers inside a dump record. Every read is bounded by the
// record; each returns the value and the position just after it.

#include <cstdint>
#include <span>
#include <utility>

#include "error/error.hpp"
#include "metadata/type_metadata.hpp"

namespace metadata {

// Width in bytes of integer encoding 0..7 (1/1/2/2/4/4/8/8, signed when even).
inline unsigned encoding_width(std::uint8_t encoding) { return 1u << (encoding >> 1); }

// One stored integer of encoding `encoding` at `position`, sign-extended when
// the encoding is signed.
// Example: read_bsn_integer({0xFF}, 0, 0) == (-1, 1); with encoding 1 it is (255, 1).
error::Result<std::pair<Int128, std::size_t>> read_bsn_integer(std::span<const std::uint8_t> record,
                                                               std::size_t position, std::uint8_t encoding);

// The integer range at offset 1 of a record, fixed form or range form.
// Example: record {0x09, 1, 8, 0, 200} in range form reads bits 8, min 0,
// max 200 and ends at position 5.
error::Result<std::pair<IntegerRange, std::size_t>> read_integer_range(std::span<const std::uint8_t> record,
                                                                       bool fixed_form);

// A big-endian u32 at `position`.
// Example: read_u32({0x0B, 0, 0, 0, 7}, 1) == (7, 5).
error::Result<std::pair<std::uint32_t, std::size_t>> read_u32(std::span<const std::uint8_t> record,
                                                              std::size_t position);

}  // namespace metadata
