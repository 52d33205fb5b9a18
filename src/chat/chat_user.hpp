#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "chat/image_table_entry.hpp"
#include "native/model/presence_state.hpp"

namespace chat {

// The presence state a user or friend shows: the chat server's own.
using native::model::is_online;
using native::model::PresenceState;

// A channel member, as the window sees one: a user as a joined channel
// lists them, or the author of a channel line (a bare handle for one the
// channel does not, or not yet, list). "User" is the chat layer's own name.
struct ChatUser {
  std::optional<std::string> name;      // the display name of the membership change
  std::optional<std::string> clan_tag;  // learned from the member's presence
  std::optional<std::uint32_t> presence_id;
  std::uint32_t id = 0;  // the member handle: the key within its channel
  std::optional<ImageTableEntry> avatar;
  PresenceState presence_state = PresenceState::Unknown;

  // The text the window shows: the name without a trailing "#digits"
  // discriminator ("User {id}" without a name), behind "<tag> " when a clan
  // tag is known. Pure; any thread.
  // Example: name "Bob#1234" with clan tag "ABC" gives "<ABC> Bob"; no
  // name, id 42 gives "User 42"; "A#1#2" gives "A#1"; "#1234" stays.
  std::string visible_name() const;

  friend bool operator==(const ChatUser&, const ChatUser&) = default;
};

// A user known only by its member handle.
// Example: bare_user(17).visible_name() == "User 17".
inline ChatUser bare_user(std::uint32_t id) {
  ChatUser user;
  user.id = id;
  return user;
}

}  // namespace chat
