#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace native::protocol {

// A four-character code from 1 to 4 ASCII characters, as the big-endian
// number of their bytes without padding. Examples: four_cc("S2") == 0x5332,
// four_cc("enUS") == 0x656E5553. Any other length is a programming error.
inline std::uint32_t four_cc(std::string_view text) {
  if (text.empty() || text.size() > 4) {
    std::fprintf(stderr, "fatal: FourCC must be one to four bytes\n");
    std::abort();
  }
  std::uint32_t value = 0;
  for (char c : text) value = (value << 8) | static_cast<std::uint8_t>(c);
  return value;
}

}  // namespace native::protocol
