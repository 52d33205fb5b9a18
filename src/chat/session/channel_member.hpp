#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "chat/chat_user.hpp"
#include "chat/image_table_entry.hpp"
#include "native/model/identity.hpp"

namespace chat::session {

// The session's record of one member of a joined channel.
// What a channel line reads of its author comes first, together, so that
// looking a member up in a large channel touches as few cache lines as it can.
struct ChannelMember {
  std::optional<std::string> display_name;
  std::optional<std::string> clan_tag;  // from presence; absent on join
  std::optional<std::uint32_t> presence_id;
  std::optional<ImageTableEntry> avatar;  // from presence; absent on join
  PresenceState presence_state = PresenceState::Unknown;
  std::optional<native::model::ToonFullName> toon_name;

  // The member as the window sees it (the toon name stays behind).
  ChatUser user(std::uint32_t handle) const {
    return ChatUser{display_name, clan_tag, presence_id, handle, avatar, presence_state};
  }
};

}  // namespace chat::session
