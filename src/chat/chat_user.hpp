#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "chat/image_table_entry.hpp"

namespace chat {

// The presence states a user or friend shows, in value order.
enum class PresenceState : std::uint8_t {
  Available = 0,
  Away = 1,
  Busy = 2,
  InGame = 3,
  Offline = 4,
  Unknown = 5,
};

// One channel member as the window sees it.
struct ChatUser {
  std::optional<std::string> name;      // the display name of the membership change
  std::optional<std::string> clan_tag;  // learned from the member's presence
  std::optional<std::uint32_t> presence_id;
  std::uint32_t id = 0;  // the member handle: the key within its channel
  std::optional<ImageTableEntry> avatar;
  std::uint8_t presence_state = static_cast<std::uint8_t>(PresenceState::Unknown);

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
