/*
 * Computes a check value over the last four whole bytes already written and appends it to the same
 * writer, so it must be called after the fields it covers.
 */
#include "native/protocol/check_value.hpp"

namespace native::protocol {

error::Result<void> write_check_value(bsn::BitWriter& writer, unsigned width, std::uint32_t addend,
                                      const bgs::CheckValueFunction& function) {
  if (writer.bit_length() < 32) {
    return error::fail(error::Error::native_protocol("generated checksum parameters are invalid"));
  }
  const std::uint64_t end = writer.bit_length() / 8;  // whole bytes only
  const auto& bytes = writer.bytes();
  std::uint32_t input = 0;
  for (std::uint64_t i = 0; i < 4; ++i) input |= std::uint32_t{bytes[end - 4 + i]} << (8 * i);
  const std::uint32_t mixed = function(input, addend);
  // Width 8 gives the mask 0xFF; widths from 32 up take the constant, which keeps the shift in
  // range.
  const std::uint64_t mask = width >= 32 ? 0xFFFFFFFFu : (std::uint64_t{1} << width) - 1;
  return writer.write(mixed & mask, width);
}

}  // namespace native::protocol
