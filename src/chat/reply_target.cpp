#include "chat/reply_target.hpp"

#include <type_traits>

namespace chat {

WhisperTarget reply_target(const WhisperPartner& partner, std::span<const ChatFriend> friends) {
  for (const ChatFriend& f : friends)
    if (f.key == partner.key) return f.target;
  if (partner.presence_id) return WhisperTarget::Presence{*partner.presence_id};
  return std::visit(
      [](const auto& key) -> WhisperTarget {
        using K = std::decay_t<decltype(key)>;
        if constexpr (std::is_same_v<K, PartnerKey::Account>) {
          return WhisperTarget::Account{key.id};
        } else if constexpr (std::is_same_v<K, PartnerKey::Character>) {
          return WhisperTarget::ToonHandle{key.handle};
        } else {
          return WhisperTarget::ToonName{key.name};
        }
      },
      partner.key.value);
}

}  // namespace chat
