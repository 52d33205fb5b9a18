/*
 * Builds a member's shown text from the record: the base name, then any tag before it.
 */
#include "chat/chat_user.hpp"

#include <fmt/format.h>

#include "chat/player_names.hpp"

namespace chat {

std::string ChatUser::visible_name() const {
  const std::string base = name ? std::string(split_discriminator(*name)) : fmt::format("User {}", id);
  // A present but empty tag still counts, giving "<> Bob".
  if (clan_tag) return fmt::format("<{}> {}", *clan_tag, base);
  return base;
}

}  // namespace chat
