/*
 * Gives an incoming message its trace form: the variant index picks the kind's name, the payload
 * becomes a node inside it, and the text is rendered from that tree.
 */
#include "native/model/incoming_message.hpp"

#include <array>

namespace native::model {

namespace {

// Indexed by the enumerator's value, so the order must match IncomingKind. A missing entry still
// compiles and gives an empty name.
constexpr std::array<std::string_view, kIncomingKindCount> kKindNames = {
    "Reflected",        "MessageFrame",
    "ClubInviteAction", "ClubSearch",
    "ClubInfo",         "ClubSummaries",
    "CacheStreamItems", "ConferenceDescriptions",
    "ChannelList",      "ChatJoin",
    "ChatMembership",   "ChatMessage",
    "ChatWhisper",      "ChatWhisperEcho",
    "ToonList",         "ToonSelected",
    "PresenceFields",   "PresenceUpdate",
    "ToonNameResolved", "MemberClanTag",
    "ProfileRead",      "ProfileAddressQuery",
    "Friends",          "FriendToons",
    "AccountBlocks",    "StartupSummary",
};

}  // namespace

// The index is not checked, so `kind` must be one of the enumerators.
std::string_view incoming_kind_name(IncomingKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

DebugNode debug_node(const IncomingMessage& message) {
  DebugNode payload = std::visit(
      [](const auto& value) -> DebugNode {
        // A generic body is a schema value, which has its own node function.
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, Reflected>) {
          return bsn_node(value.value);
        } else {
          return to_node(value);
        }
      },
      message);
  return DebugNode::tuple(std::string(incoming_kind_name(incoming_kind(message))), {std::move(payload)});
}

std::string debug_text(const IncomingMessage& message, DebugStyle style) { return debug_node(message).render(style); }

}  // namespace native::model
