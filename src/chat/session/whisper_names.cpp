/*
 * Tests a typed name against a friend's display name, then the full name, stopping at the first
 * match.
 */
#include "chat/session/whisper_names.hpp"

#include <optional>
#include <string>

#include "chat/white_space.hpp"

namespace chat::session {

namespace {

bool text_names(const std::optional<std::string>& text, std::string_view typed) {
  // An absent name matches nothing, not even an empty typed name.
  if (!text) return false;
  const std::string_view trimmed = trim_white_space(*text);
  // Only the stored name is trimmed; the typed one is compared as given.
  return equal_ignoring_ascii_case(trimmed, typed) || equal_ignoring_ascii_case(split_discriminator(trimmed), typed) ||
         equal_ignoring_ascii_case(first_word(trimmed), typed);
}

}  // namespace

bool names_match(const native::model::FriendEntry& entry, std::string_view typed) {
  return text_names(entry.display_name, typed) || text_names(entry.full_name, typed);
}

}  // namespace chat::session
