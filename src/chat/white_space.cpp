/*
 * Trims and splits UTF-8 text by decoding a character at a time and testing it for white space.
 * Both public functions return views into the caller's bytes, so a result is valid only as long as
 * those bytes are.
 */
#include "chat/white_space.hpp"

#include <unicode/utf8.h>

#include <cstddef>

namespace chat {

namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The byte length of the white-space character that starts at `at`, or 0.
std::size_t white_at(std::string_view text, std::size_t at) {
  std::size_t next = at;
  UChar32 c;
  // U8_NEXT moves next past what it read and makes c negative for ill-formed bytes, which
  // therefore give 0; U+3000 gives 3.
  U8_NEXT(text.data(), next, text.size(), c);
  return c >= 0 && is_white_space(char32_t(c)) ? next - at : 0;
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
    // Every white-space character is at most three bytes long.
    for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
      // A tail counts only if it decodes to exactly its own length: for E3 80 80, lengths 1 and 2
      // start on continuation bytes and give 0, and length 3 matches.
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
    // Stepping by bytes cannot cut inside a character, since a continuation byte decodes as
    // ill-formed and gives 0.
    if (white_at(text, at) != 0) return text.substr(0, at);
  }
  return text;
}

}  // namespace chat
