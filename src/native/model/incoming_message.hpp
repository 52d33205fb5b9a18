#pragma once

// One decoded incoming record of the chat server: a tagged value of
// twenty-six kinds that the rest of the program uses without touching the
// schema. The variant's alternatives stand in tag order; two pairs of kinds
// share a payload type (ChatWhisper and ChatWhisperEcho, ClubInfo and
// ClubSummaries), so those are told apart by index, never by type: build and
// read messages through `make_incoming`, `incoming_kind` and `incoming_if`.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "bsn/value.hpp"
#include "native/model/cache_stream.hpp"
#include "native/model/chat_records.hpp"
#include "native/model/club_records.hpp"
#include "native/model/debug_form.hpp"
#include "native/model/friend_records.hpp"
#include "native/model/message_frame.hpp"
#include "native/model/presence_records.hpp"
#include "native/model/profile_records.hpp"
#include "native/model/startup_summary.hpp"
#include "native/model/toon_records.hpp"

namespace native::model {

// A record decoded generically: the whole body as a schema value.
struct Reflected {
  bsn::BsnValue value;
  friend bool operator==(const Reflected&, const Reflected&) = default;
};

// The kinds, in tag order (the tag is the value).
enum class IncomingKind : std::size_t {
  Reflected,
  MessageFrame,
  ClubInviteAction,
  ClubSearch,
  ClubInfo,
  ClubSummaries,
  CacheStreamItems,
  ConferenceDescriptions,
  ChannelList,
  ChatJoin,
  ChatMembership,
  ChatMessage,
  ChatWhisper,
  ChatWhisperEcho,
  ToonList,
  ToonSelected,
  PresenceFields,
  PresenceUpdate,
  ToonNameResolved,
  MemberClanTag,
  ProfileRead,
  ProfileAddressQuery,
  Friends,
  FriendToons,
  AccountBlocks,
  StartupSummary,
};
inline constexpr std::size_t kIncomingKindCount = 26;

using IncomingMessage = std::variant<Reflected,                    // Reflected
                                     ConnectionMessageFrame,       // MessageFrame
                                     ClubInviteAction,             // ClubInviteAction
                                     std::vector<std::uint32_t>,   // ClubSearch: club ids
                                     std::vector<ClubSummary>,     // ClubInfo
                                     std::vector<ClubSummary>,     // ClubSummaries: the toon's clubs
                                     CacheStreamItems,             // CacheStreamItems
                                     ConferenceDescriptions,       // ConferenceDescriptions
                                     ChannelList,                  // ChannelList
                                     ChatJoin,                     // ChatJoin
                                     ChatMembership,               // ChatMembership
                                     ChatMessage,                  // ChatMessage
                                     ChatWhisper,                  // ChatWhisper: received
                                     ChatWhisper,                  // ChatWhisperEcho: the echo of one sent
                                     ToonList,                     // ToonList
                                     ToonSelected,                 // ToonSelected
                                     PresenceFields,               // PresenceFields
                                     PresenceUpdate,               // PresenceUpdate
                                     ToonNameResolved,             // ToonNameResolved
                                     MemberClanTag,                // MemberClanTag
                                     ProfileReadResponse,          // ProfileRead
                                     ProfileAddressQueryResponse,  // ProfileAddressQuery
                                     FriendsPage,                  // Friends
                                     FriendToonPage,               // FriendToons
                                     AccountBlockPage,             // AccountBlocks
                                     StartupSummary>;              // StartupSummary
static_assert(std::variant_size_v<IncomingMessage> == kIncomingKindCount);

// The payload type of a kind.
template <IncomingKind K>
using IncomingPayload = std::variant_alternative_t<static_cast<std::size_t>(K), IncomingMessage>;

// A message of kind K. Example: make_incoming<IncomingKind::ChatWhisperEcho>(whisper).
template <IncomingKind K, class... Args>
IncomingMessage make_incoming(Args&&... args) {
  return IncomingMessage(std::in_place_index<static_cast<std::size_t>(K)>, std::forward<Args>(args)...);
}

inline IncomingKind incoming_kind(const IncomingMessage& message) { return static_cast<IncomingKind>(message.index()); }

// The payload when the message is of kind K, else null.
template <IncomingKind K>
const IncomingPayload<K>* incoming_if(const IncomingMessage& message) {
  return std::get_if<static_cast<std::size_t>(K)>(&message);
}
template <IncomingKind K>
IncomingPayload<K>* incoming_if(IncomingMessage& message) {
  return std::get_if<static_cast<std::size_t>(K)>(&message);
}

// "Reflected", "MessageFrame", ... "StartupSummary".
std::string_view incoming_kind_name(IncomingKind kind);

// The kind's name with the payload's debug text in parentheses, e.g.
// "ClubSearch([5, 7])"; in the pretty form the payload stands on its own
// line, indented by four spaces and followed by a comma.
DebugNode debug_node(const IncomingMessage& message);
std::string debug_text(const IncomingMessage& message, DebugStyle style = DebugStyle::Plain);

}  // namespace native::model
