#include "chat/session/whisper_names.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "chat/white_space.hpp"

namespace chat::session {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool text_names(const std::optional<std::string>& text, std::string_view typed) {
  if (!text) return false;
  const std::string_view trimmed = trim_white_space(*text);
  return equal_ignoring_ascii_case(trimmed, typed) || equal_ignoring_ascii_case(split_discriminator(trimmed), typed) ||
         equal_ignoring_ascii_case(first_word(trimmed), typed);
}

}  // namespace

std::string_view split_discriminator(std::string_view name) {
  const auto hash = name.rfind('#');
  if (hash == std::string_view::npos || hash == 0 || hash + 1 == name.size()) return name;
  const auto digits = name.substr(hash + 1);
  const bool all_digits = std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  return all_digits ? name.substr(0, hash) : name;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool names_match(const native::model::FriendEntry& entry, std::string_view typed) {
  return text_names(entry.display_name, typed) || text_names(entry.full_name, typed);
}

}  // namespace chat::session
