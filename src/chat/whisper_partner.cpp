/*
 * Turns the other party of a whisper into the target a reply goes to, and renders partners and
 * their keys as debug trees. Both visits over the key's variant test for Account and Character and
 * leave Toon to the final else, so a further alternative would land there and compile only if it
 * had a fitting name member.
 */
#include "chat/whisper_partner.hpp"

#include <type_traits>

namespace chat {

using native::model::DebugNode;
using native::model::record;
using native::model::to_node;

WhisperTarget reply_target(const WhisperPartner& partner) {
  // A known presence wins over the key: key Account{5} with presence_id 9 gives Presence{9}, and
  // Account{5} only when presence_id is empty.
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

DebugNode debug_node(const PartnerKey& key) {
  return std::visit(
      [](const auto& kind) -> DebugNode {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, PartnerKey::Account>) {
          return DebugNode::tuple("Account", {to_node(kind.id)});
        } else if constexpr (std::is_same_v<K, PartnerKey::Character>) {
          return DebugNode::tuple("Character", {to_node(kind.handle)});
        } else {
          return DebugNode::tuple("Toon", {to_node(kind.name)});
        }
      },
      key.value);
}

DebugNode debug_node(const WhisperPartner& partner) {
  // The record stops at presence_state; identities and lasting are not in it, so partners that
  // compare unequal can print alike.
  return record("WhisperPartner", "key", partner.key, "name", partner.name, "presence_id", partner.presence_id,
                "avatar", partner.avatar, "presence_state", partner.presence_state);
}

}  // namespace chat
