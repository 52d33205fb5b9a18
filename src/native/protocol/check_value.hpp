#pragma once

#include <cstdint>

#include "bgs/deployment_settings.hpp"
#include "bsn/bits.hpp"
#include "error/error.hpp"

namespace native::protocol {

// Appends the check value that the server verifies on two hand-packed
// requests: the four whole bytes ending at the writer's current byte (read
// little-endian; the bits of a partly written byte are not part of it),
// mixed with the call site's addend by the deployment's function, low
// `width` bits. Fewer than 32 bits written fail with "generated checksum
// parameters are invalid".
// Example: after the bytes 01 02 03 04 and 3 more bits, the input is 0x04030201.
error::Result<void> write_check_value(bsn::BitWriter& writer, unsigned width, std::uint32_t addend,
                                      const bgs::CheckValueFunction& function);

}  // namespace native::protocol
