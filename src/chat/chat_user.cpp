#include "chat/chat_user.hpp"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

namespace chat {

namespace {

// The name without its discriminator: the part before the last '#' when
// that '#' is not the first character and only ASCII digits (at least one)
// follow it.
std::string_view without_discriminator(std::string_view name) {
  const auto hash = name.rfind('#');
  if (hash == std::string_view::npos || hash == 0 || hash + 1 == name.size()) return name;
  const auto digits = name.substr(hash + 1);
  const bool all_digits = std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  return all_digits ? name.substr(0, hash) : name;
}

}  // namespace

std::string ChatUser::visible_name() const {
  const std::string base = name ? std::string(without_discriminator(*name)) : fmt::format("User {}", id);
  if (clan_tag) return fmt::format("<{}> {}", *clan_tag, base);
  return base;
}

}  // namespace chat
