#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bgs_test {

// Bytes from spaced hex pairs. Example: hex("08 FE 01") is {0x08, 0xFE, 0x01}.
inline std::vector<std::uint8_t> hex(std::string_view text) {
  std::vector<std::uint8_t> out;
  int nibbles = 0;
  std::uint8_t value = 0;
  for (char c : text) {
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else
      continue;
    value = static_cast<std::uint8_t>(value << 4 | v);
    if (++nibbles == 2) {
      out.push_back(value);
      nibbles = 0;
      value = 0;
    }
  }
  return out;
}

// Spaced upper-case hex of bytes, for readable failure output.
template <class Container>
std::string to_hex(const Container& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Concatenation of byte runs.
template <class... Parts>
std::vector<std::uint8_t> join(const Parts&... parts) {
  std::vector<std::uint8_t> out;
  (out.insert(out.end(), std::begin(parts), std::end(parts)), ...);
  return out;
}

inline std::vector<std::uint8_t> text_bytes(std::string_view s) {
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

}  // namespace bgs_test
