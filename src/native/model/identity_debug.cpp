/*
 * Turns a whisper target into its trace node: the variant's active alternative picks the label,
 * and the single value it holds is rendered inside by its own node function.
 */
#include "native/model/identity_debug.hpp"

namespace native::model {

DebugNode debug_node(const WhisperTarget& target) {
  return std::visit(
      [](const auto& kind) -> DebugNode {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, WhisperTarget::Presence>) {
          return DebugNode::tuple("Presence", {to_node(kind.presence_id)});
        } else if constexpr (std::is_same_v<K, WhisperTarget::Account>) {
          return DebugNode::tuple("Account", {to_node(kind.account_id)});
        } else if constexpr (std::is_same_v<K, WhisperTarget::ToonHandle>) {
          return DebugNode::tuple("ToonHandle", {to_node(kind.handle)});
        } else if constexpr (std::is_same_v<K, WhisperTarget::ToonName>) {
          return DebugNode::tuple("ToonName", {to_node(kind.name)});
        } else {
          // Only Name reaches this branch now; a new alternative with a `name` member would
          // compile and be traced as Name too.
          return DebugNode::tuple("Name", {to_node(kind.name)});
        }
      },
      target.value);
}

}  // namespace native::model
