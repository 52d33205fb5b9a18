/*
 * Finds and strips control characters by asking control_length, at a byte position, how many bytes
 * one takes there, zero meaning none.
 */
#include "chat/control_characters.hpp"

#include "metadata/utf8.hpp"

namespace chat {

bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (metadata::utf8::control_length(text, i)) return true;
  return false;
}

std::string without_control_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t n = metadata::utf8::control_length(text, i)) {
      // U+0080 to U+009F take two bytes in UTF-8, so the step is n, not one.
      i += n;
      continue;
    }
    out += text[i++];
  }
  return out;
}

}  // namespace chat
