#pragma once

// The records of the chat service (slot 5): membership pages, channel
// messages, whispers, join answers, the channel list and the conference
// descriptions (pages of public channel numbers).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "native/model/debug_form.hpp"
#include "native/model/identity.hpp"
#include "native/model/identity_debug.hpp"

namespace native::model {

enum class MembershipKind : std::uint8_t { Join, Leave, Status };

struct MembershipChange {
  MembershipKind kind = MembershipKind::Join;
  std::uint32_t member_handle = 0;           // the key members are filed under
  std::optional<std::uint32_t> presence_id;  // Join only
  std::optional<std::string> display_name;   // a copy of toon_name's name when there is one
  std::optional<ToonFullName> toon_name;
  std::optional<std::uint16_t> reason;  // Leave only
  friend bool operator==(const MembershipChange&, const MembershipChange&) = default;
};

// A page of changes to one channel's member list.
struct ChatMembership {
  std::uint8_t channel_index = 0;         // 0 to 6
  bool end_of_initial = false;            // set on the page that completes the initial listing
  std::vector<MembershipChange> changes;  // 1 to 64, in wire order
  friend bool operator==(const ChatMembership&, const ChatMembership&) = default;
};

struct ChatMessage {
  std::uint8_t channel_index = 0;
  std::uint32_t member_handle = 0;  // the author
  std::string body;
  friend bool operator==(const ChatMessage&, const ChatMessage&) = default;
};

// A whisper received, or the server's echo of one sent: `peer` is the other
// party either way.
struct ChatWhisper {
  ToonFullName peer;
  std::string body;
  friend bool operator==(const ChatWhisper&, const ChatWhisper&) = default;
};

// The answer to a join request.
struct ChatJoin {
  bool success = false;
  std::optional<std::uint8_t> channel_index;     // on success, 0 to 6
  std::optional<std::uint32_t> member_handle;    // on success: the local user's
  std::optional<std::uint8_t> channel_type;      // a 4-bit value
  std::optional<std::uint16_t> channel_name_id;  // a public channel's number
  std::optional<std::uint16_t> reason;           // on refusal
  std::optional<std::uint32_t> token;            // the request's token when repeated
  friend bool operator==(const ChatJoin&, const ChatJoin&) = default;
};

struct ChannelDescriptor {
  std::uint8_t kind = 0;
  std::uint16_t index = 0;
  std::uint16_t identifier = 0;
  friend bool operator==(const ChannelDescriptor&, const ChannelDescriptor&) = default;
};

struct ChannelList {
  std::vector<ChannelDescriptor> entries;  // 0 to 63
  friend bool operator==(const ChannelList&, const ChannelList&) = default;
};

struct ConferenceDescription {
  std::uint32_t identifier = 0;  // a public channel number
  std::uint16_t sort_order = 0;
  bool marker = false;
  friend bool operator==(const ConferenceDescription&, const ConferenceDescription&) = default;
};

struct ConferenceDescriptions {
  std::vector<ConferenceDescription> entries;  // 0 to 63
  bool is_last = false;                        // the last page of the listing
  friend bool operator==(const ConferenceDescriptions&, const ConferenceDescriptions&) = default;
};

inline DebugNode debug_node(const MembershipKind& v) {
  switch (v) {
    case MembershipKind::Join: return DebugNode::atom("Join");
    case MembershipKind::Leave: return DebugNode::atom("Leave");
    case MembershipKind::Status: return DebugNode::atom("Status");
  }
  return DebugNode::atom("?");
}
inline DebugNode debug_node(const MembershipChange& v) {
  return record("MembershipChange", "kind", v.kind, "member_handle", v.member_handle, "presence_id", v.presence_id,
                "display_name", v.display_name, "toon_name", v.toon_name, "reason", v.reason);
}
inline DebugNode debug_node(const ChatMembership& v) {
  return record("ChatMembership", "channel_index", v.channel_index, "end_of_initial", v.end_of_initial, "changes",
                v.changes);
}
inline DebugNode debug_node(const ChatMessage& v) {
  return record("ChatMessage", "channel_index", v.channel_index, "member_handle", v.member_handle, "body", v.body);
}
inline DebugNode debug_node(const ChatWhisper& v) { return record("ChatWhisper", "peer", v.peer, "body", v.body); }
inline DebugNode debug_node(const ChatJoin& v) {
  return record("ChatJoin", "success", v.success, "channel_index", v.channel_index, "member_handle", v.member_handle,
                "channel_type", v.channel_type, "channel_name_id", v.channel_name_id, "reason", v.reason, "token",
                v.token);
}
inline DebugNode debug_node(const ChannelDescriptor& v) {
  return record("ChannelDescriptor", "kind", v.kind, "index", v.index, "identifier", v.identifier);
}
inline DebugNode debug_node(const ChannelList& v) { return record("ChannelList", "entries", v.entries); }
inline DebugNode debug_node(const ConferenceDescription& v) {
  return record("ConferenceDescription", "identifier", v.identifier, "sort_order", v.sort_order, "marker", v.marker);
}
inline DebugNode debug_node(const ConferenceDescriptions& v) {
  return record("ConferenceDescriptions", "entries", v.entries, "is_last", v.is_last);
}

}  // namespace native::model
