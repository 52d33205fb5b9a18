#include "chat/white_space.hpp"

#include <cstddef>

namespace chat {

namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The byte length of the white-space character that starts at `at`, or 0.
// Every white-space code point is at most three bytes long in UTF-8.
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
  while (!text.empty()) {
    std::size_t cut = 0;
    for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
      if (white_at(text, text.size() - length) == length) {
        cut = length;
        break;
      }
    }
    if (cut == 0) break;
    text.remove_suffix(cut);
  }
  return text;
}

std::string_view first_word(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (white_at(text, at) != 0) return text.substr(0, at);
  }
  return text;
}

}  // namespace chat
