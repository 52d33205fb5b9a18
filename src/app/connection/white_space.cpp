#include "app/connection/white_space.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace app::connection {

namespace {

// The code points of the Unicode White_Space property.
constexpr std::array<char32_t, 25> kWhiteSpace = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

bool is_white_space(char32_t c) { return std::find(kWhiteSpace.begin(), kWhiteSpace.end(), c) != kWhiteSpace.end(); }

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the white-space character that starts at `at`, or 0.
std::size_t white_at(std::string_view text, std::size_t at) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const std::size_t left = text.size() - at;
  if (b(0) < 0x80) return is_white_space(b(0)) ? 1 : 0;
  if ((b(0) & 0xE0) == 0xC0 && left >= 2 && continuation(b(1))) {
    return is_white_space(static_cast<char32_t>((b(0) & 0x1F) << 6 | (b(1) & 0x3F))) ? 2 : 0;
  }
  if ((b(0) & 0xF0) == 0xE0 && left >= 3 && continuation(b(1)) && continuation(b(2))) {
    return is_white_space(static_cast<char32_t>((b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F))) ? 3 : 0;
  }
  return 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t length = white_at(text, start);
    if (length == 0) break;
    start += length;
  }
  text.remove_prefix(start);
  // From the end: every white-space character is 1 to 3 bytes long, so try
  // the character that would begin 1, 2 or 3 bytes before the end.
  while (!text.empty()) {
    std::size_t cut = 0;
    for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
      const std::size_t at = text.size() - length;
      if (white_at(text, at) == length) {
        cut = length;
        break;
      }
    }
    if (cut == 0) break;
    text.remove_suffix(cut);
  }
  return text;
}

}  // namespace app::connection
