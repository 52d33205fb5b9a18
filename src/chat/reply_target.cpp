/*
 * Works down the possible sources of a reply's address and returns at the first that yields one;
 * the key itself comes last, so there is always a result.
 */
#include "chat/reply_target.hpp"

#include <algorithm>
#include <type_traits>

namespace chat {

WhisperTarget reply_target(const WhisperPartner& partner, std::span<const ChatFriend> friends) {
  for (const ChatFriend& f : friends)
    if (f.key == partner.key) return f.target;
  if (partner.presence_id) return WhisperTarget::Presence{*partner.presence_id};
  // The character last written from, when the same line named it the
  // account's.
  if (std::holds_alternative<PartnerKey::Account>(partner.key.value) &&
      std::ranges::find(partner.lasting, partner.key) != partner.lasting.end()) {
    // The first character in `lasting` wins; with none there, as when it holds just Account{77},
    // the loop ends and the account itself becomes the target.
    for (const PartnerKey& known : partner.lasting)
      if (const auto* character = std::get_if<PartnerKey::Character>(&known.value))
        return WhisperTarget::ToonHandle{character->handle};
  }
  return target_of(partner.key);
}

WhisperTarget target_of(const PartnerKey& key) {
  return std::visit(
      [](const auto& k) -> WhisperTarget {
        using K = std::decay_t<decltype(k)>;
        // The last branch takes whatever is neither account nor character, so a further kind of
        // key would land there and need a `name`.
        if constexpr (std::is_same_v<K, PartnerKey::Account>) {
          return WhisperTarget::Account{k.id};
        } else if constexpr (std::is_same_v<K, PartnerKey::Character>) {
          return WhisperTarget::ToonHandle{k.handle};
        } else {
          return WhisperTarget::ToonName{k.name};
        }
      },
      key.value);
}

}  // namespace chat
