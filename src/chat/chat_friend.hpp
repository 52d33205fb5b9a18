#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "chat/chat_user.hpp"
#include "chat/image_table_entry.hpp"
#include "chat/whisper_partner.hpp"
#include "chat/whisper_target.hpp"

namespace chat {

// One entry of the friends list as the window sees it.
struct ChatFriend {
  std::string name;  // shown and sorted on
  std::optional<std::string> full_name;
  std::optional<std::string> note;
  WhisperTarget target;
  std::optional<ImageTableEntry> avatar;
  PresenceState presence_state = PresenceState::Offline;
  // Who the friend is, as whisper conversations are keyed: the account, or
  // the character for a friend known by character.
  PartnerKey key;
  friend bool operator==(const ChatFriend&, const ChatFriend&) = default;
};

}  // namespace chat
