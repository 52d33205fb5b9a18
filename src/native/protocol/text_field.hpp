#pragma once

// The text field of hand-packed requests: the UTF-8 byte length in a field
// of fixed width, zero bits up to the next byte boundary of the record, then
// the bytes unchanged. Network thread only.

#include <cstddef>
#include <string_view>

#include "bsn/bits.hpp"
#include "error/error.hpp"

namespace native::protocol {

// Appends one text field of `length_bits` whose text has at most
// `max_bytes` bytes and `max_characters` characters (code points, as
// metadata::utf8::characters() counts them). Either bound failing is "generated native
// string exceeds its schema bound", checked before anything is written.
// Example: "hi" with (10, 1020, 255) at bit 11 writes 2 in bits 11..20, three
// zero bits, then the bytes 68 69.
error::Result<void> write_text(bsn::BitWriter& writer, std::string_view text, unsigned length_bits,
                               std::size_t max_bytes, std::size_t max_characters);

}  // namespace native::protocol
