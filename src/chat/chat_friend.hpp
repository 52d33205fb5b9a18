#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
  // Every other identity the session knows stands behind the entry, in
  // order, `key` left out: the friends listed with her by name (their
  // accounts or characters), and of each her character by full name and by
  // handle and the account her presence names. Lines under any of them are
  // the conversation with her.
  std::vector<PartnerKey> aliases = {};
  friend bool operator==(const ChatFriend&, const ChatFriend&) = default;
};

}  // namespace chat
