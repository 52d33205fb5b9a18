#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "chat/blocked_account.hpp"
#include "chat/chat_channel.hpp"
#include "chat/chat_friend.hpp"
#include "chat/chat_user.hpp"
#include "chat/whisper_partner.hpp"
#include "chat/whisper_target.hpp"

namespace chat {

// One change of the chat session, as the window receives it. Every list
// kind carries the whole current list; a consumer replaces what it had.
struct ChatEvent {
  // One page of the server's public channel list.
  struct ConferenceDescriptions {
    std::vector<std::uint32_t> identifiers;
    bool is_last = false;
    friend bool operator==(const ConferenceDescriptions&, const ConferenceDescriptions&) = default;
  };
  // A join succeeded; `index` is the server's slot that commands use from now on.
  struct ChannelJoined {
    ChatChannel channel;
    std::uint32_t local_member = 0;
    std::uint8_t index = 0;
    friend bool operator==(const ChannelJoined&, const ChannelJoined&) = default;
  };
  // The server refused a join; no channel when no outstanding join matched.
  struct JoinFailed {
    std::optional<ChatChannel> channel;
    std::optional<std::uint16_t> reason;
    friend bool operator==(const JoinFailed&, const JoinFailed&) = default;
  };
  // The whole sorted member list of the channel in slot `index`.
  struct Roster {
    std::vector<ChatUser> members;
    bool complete = false;
    std::uint8_t index = 0;
    friend bool operator==(const Roster&, const Roster&) = default;
  };
  struct MemberJoined {
    ChatUser user;
    std::uint8_t index = 0;
    friend bool operator==(const MemberJoined&, const MemberJoined&) = default;
  };
  struct MemberLeft {
    ChatUser user;
    std::uint8_t index = 0;
    friend bool operator==(const MemberLeft&, const MemberLeft&) = default;
  };
  // A chat line: from the server, or the local copy of a line of our own.
  struct Message {
    std::string text;
    ChatUser author;
    std::uint8_t index = 0;
    friend bool operator==(const Message&, const Message&) = default;
  };
  // One whisper line, filed under its other party as the session knows
  // them: a conversation is theirs and no namesake's.
  struct Whisper {
    WhisperPartner partner;
    std::string text;
    bool outgoing = false;
    // No line (the text is empty): the server has placed the writer of
    // lines that went on under her character's name before it answered,
    // and `partner` is who she is now known to be, so that her
    // conversation is filed and answered by who she is for good.
    bool writer_placed = false;
    friend bool operator==(const Whisper&, const Whisper&) = default;
  };
  struct Friends {
    std::vector<ChatFriend> friends;
    friend bool operator==(const Friends&, const Friends&) = default;
  };
  struct BlockedAccounts {
    std::vector<BlockedAccount> accounts;
    friend bool operator==(const BlockedAccounts&, const BlockedAccounts&) = default;
  };
  // A record that changes nothing the window shows, by its route.
  struct Idle {
    std::optional<std::uint8_t> slot;
    std::uint8_t command = 0;
    friend bool operator==(const Idle&, const Idle&) = default;
  };
  // A whisper abandoned before it was sent: to whom, what it said, and why.
  struct WhisperFailed {
    // Why, when the connection ended before the whisper could go.
    static constexpr std::string_view kConnectionClosed = "the connection closed";
    WhisperPartner partner;
    std::string text;
    std::string reason;
    friend bool operator==(const WhisperFailed&, const WhisperFailed&) = default;
  };
  struct GroupInvitation {
    std::uint32_t group_id = 0;
    friend bool operator==(const GroupInvitation&, const GroupInvitation&) = default;
  };
  // What is known of one group; `member` when it came from the user's own groups.
  struct GroupUpdate {
    std::optional<std::string> name;
    std::uint32_t group_id = 0;
    bool is_private = false;
    bool member = false;
    std::uint8_t kind = 0;
    std::uint8_t category = 0;
    friend bool operator==(const GroupUpdate&, const GroupUpdate&) = default;
  };
  struct GroupSearchResults {
    std::vector<std::uint32_t> group_ids;
    friend bool operator==(const GroupSearchResults&, const GroupSearchResults&) = default;
  };

  // The kinds in tag order.
  using Value = std::variant<ConferenceDescriptions, ChannelJoined, JoinFailed, Roster, MemberJoined, MemberLeft,
                             Message, Whisper, Friends, BlockedAccounts, Idle, WhisperFailed, GroupInvitation,
                             GroupUpdate, GroupSearchResults>;
  Value value;

  template <class Kind>
    requires std::constructible_from<Value, Kind&&> && (!std::same_as<std::decay_t<Kind>, ChatEvent>)
  ChatEvent(Kind&& kind) : value(std::forward<Kind>(kind)) {}
  // The kind built in place from its fields, so that a large payload is
  // moved once less. Example: ChatEvent(std::in_place_type<Message>,
  // std::move(text), std::move(author), index).
  template <class Kind, class... Fields>
  explicit ChatEvent(std::in_place_type_t<Kind> kind, Fields&&... fields)
      : value(kind, std::forward<Fields>(fields)...) {}

  // The kind's payload, or null.
  template <class Kind>
  const Kind* as() const {
    return std::get_if<Kind>(&value);
  }

  friend bool operator==(const ChatEvent&, const ChatEvent&) = default;
};

}  // namespace chat
