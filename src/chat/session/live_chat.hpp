#pragma once

// The chat session of one connection to the chat server, from the end of the
// handshake to its close: the toon selection, the public channel list, the
// channels with their members, channel messages with their local echo,
// whispers, friends, blocked accounts, presence and portraits, and groups
// with their invitations and searches.
// Owned by the network thread: every member function runs there only, and
// none takes a lock.

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bgs/deployment_settings.hpp"
#include "chat/chat_channel.hpp"
#include "chat/chat_event.hpp"
#include "chat/whisper_target.hpp"
#include "chat/session/blocked_accounts.hpp"
#include "chat/session/channel_member.hpp"
#include "chat/session/friends.hpp"
#include "chat/session/presence_tracker.hpp"
#include "chat/session/session_environment.hpp"
#include "error/error.hpp"
#include "native/client/native_connection.hpp"
#include "native/model/chat_records.hpp"
#include "native/model/club_records.hpp"
#include "native/model/identity.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace chat::session {

// A channel line sent and awaiting the server's copy.
struct PendingLocalEcho {
  std::string text;
  std::chrono::steady_clock::time_point sent;
  std::uint32_t member = 0;  // the local member handle at sending time
  std::uint8_t index = 0;
};

// A whisper waiting until its addressee's presence id is known.
struct PendingWhisper {
  std::string peer;  // the conversation's label, for the echo and a failure
  std::string text;  // trimmed
  std::optional<std::string> typed_name;  // a typed name that matched no friend
  std::optional<std::uint32_t> account;
  std::optional<native::model::ProfileAddress> profile;
  std::optional<native::model::ToonFullName> toon_name;
  std::optional<native::model::ToonHandle> toon_handle;
  std::chrono::steady_clock::time_point queued;
};

// A whisper sent and awaiting the server's copy.
struct PendingWhisperEcho {
  std::string peer;
  std::string text;
  std::chrono::steady_clock::time_point sent;
};

// A join sent and not yet answered.
struct PendingJoin {
  ChatChannel channel;
  std::chrono::steady_clock::time_point requested;
};

// What a command the session may refuse without harm gives: nothing, or a
// refusal for the user (nothing was written, the session goes on). Errors
// that end the session are the Result's own.
using Refusal = std::optional<error::Error>;

class LiveChat {
 public:
  // At most this many pending echoes are kept; the oldest go first.
  static constexpr std::size_t kMaxPendingEchoes = 32;
  static constexpr std::size_t kMaxPendingWhisperEchoes = 32;

  struct Established;

  // Turns a protected connection into a session: asks for the cache, selects
  // the account's first toon, subscribes to presence statistics, fetches the
  // public channel list and joins `first_channel` (or the public channel
  // 1033 when that join is refused or cannot be built), and returns once the
  // joined channel's initial member listing is complete, with the events it
  // produced on the way. On failure the connection is released.
  static error::Result<Established> establish(native::client::NativeConnection connection,
                                              ChatChannel first_channel,
                                              const bgs::DeploymentSettings& settings,
                                              SessionEnvironment environment);

  LiveChat(LiveChat&&) noexcept = default;
  LiveChat& operator=(LiveChat&&) noexcept = default;

  // One receive pass: the oldest queued event when there is one; else the
  // event of one record read from the server (waiting at most the socket's
  // read time-out, whose expiry comes back as Error::Io). Exactly one event
  // per call; everything else a record causes is queued.
  error::Result<ChatEvent> receive();

  // Asks to join a channel; the answer comes through `receive`. A channel
  // whose request cannot be built (a private name over the schema's bound)
  // is refused with a queued JoinFailed and nothing is written.
  error::Result<void> join_channel(ChatChannel channel);
  // Leaves the channel in that slot and drops its pending echoes.
  error::Result<void> leave_channel(std::uint8_t index);
  // Sends a line to the channel in that slot and queues its local echo. A
  // text the request cannot carry is a refusal, not an error.
  error::Result<Refusal> send_message(std::uint8_t index, std::string_view text);

  // Whispers `text` (trimmed of white space) to the target; `peer` labels
  // the conversation. Sent at once when the target's presence id is known
  // (its local copy is queued); otherwise parked while the server is asked
  // for what is missing, sent from a later receive pass, or given up with
  // WhisperFailed after ten seconds. Refused (nothing written or parked)
  // for an empty text, a text the request cannot carry, or a request that
  // cannot be built; the window shows a refusal's own text, text(). A failed
  // write is an error: the stream is broken.
  error::Result<Refusal> send_whisper(WhisperTarget target, std::string_view peer, std::string_view text);

  // Answers the pending invitation to that group: accepts or declines it.
  // The invitation is forgotten first, whatever follows. Refused (nothing
  // written) when it is not pending or the answer cannot be built; the
  // window shows a refusal's whole text, message(). A failed write is an
  // error: the stream is broken. An accepted answer makes the next idle
  // receive pass subscribe to the toon's groups again.
  error::Result<Refusal> answer_group_invitation(std::uint32_t group_id, bool accept);
  // Searches groups by name, with the text exactly as given. A search the
  // request cannot carry is dropped without a word (the window simply gets
  // no results); a failed write is an error.
  error::Result<void> search_groups(std::string_view text);

  // The keep-alive ping with the wall-clock time.
  error::Result<void> keep_alive();
  // The two transport maintenance frames; the counter goes down by 2 even
  // when a write fails.
  error::Result<void> maintain_transport();
  // Forgets joins unanswered for 20 whole seconds or more.
  void prune_expired();

  // Shuts the socket down both ways (its failure is the result) and
  // releases the session without writing anything to the server.
  static error::Result<void> close(LiveChat session);

  // A channel line from the server as an event; an author who is not a
  // member of a joined channel is known by handle only.
  static ChatEvent chat_message_event(const std::map<std::uint8_t, JoinedChannel>& joined,
                                      const native::model::ChatMessage& message);

  // --- State, for the connected loop and tests ---
  native::client::NativeConnection& connection() { return connection_; }
  const native::protocol::Zo2NativeProtocol& protocol() const { return protocol_; }
  const std::map<std::uint8_t, JoinedChannel>& joined() const { return joined_; }
  const std::map<std::uint32_t, PendingJoin>& pending_joins() const { return pending_joins_; }
  const std::deque<PendingLocalEcho>& pending_echoes() const { return pending_echoes_; }
  std::size_t queued_events() const { return pending_events_.size(); }
  const std::optional<native::model::ToonHandle>& selected_toon() const { return selected_toon_; }
  std::uint32_t maintenance_counter() const { return maintenance_counter_; }
  const std::deque<PendingWhisper>& pending_whispers() const { return pending_whispers_; }
  const std::deque<PendingWhisperEcho>& pending_whisper_echoes() const { return pending_whisper_echoes_; }
  const PresenceTracker& presence() const { return presence_; }
  const FriendMap& friends() const { return friends_; }
  const BlockMap& blocked() const { return blocked_; }
  const std::map<std::uint32_t, std::uint32_t>& invitations() const { return invitations_; }
  const std::deque<std::vector<std::uint32_t>>& club_info_chunks() const { return club_info_chunks_; }

 private:
  LiveChat(native::client::NativeConnection connection, SessionEnvironment environment);

  // The join request of a channel (public ones in the locale "enUS").
  error::Result<std::vector<std::uint8_t>> join_request(const ChatChannel& channel,
                                                        std::uint32_t token) const;
  // The join answer of a receive pass: ChannelJoined, or JoinFailed for a refusal.
  error::Result<ChatEvent> apply_join_answer(const native::model::ChatJoin& answer);
  // A member page of a receive pass: its first event; the rest are queued.
  ChatEvent apply_membership(const native::model::ChatMembership& page);
  // A channel message of a receive pass: Idle for the copy of our own line.
  ChatEvent apply_message(const native::model::ChatMessage& message,
                          const native::stream::RecordRoute& route);
  // The event a record gives in a receive pass, with what it changes in the
  // session. `at_once` is set for the records whose pass has no follow-ups
  // (a refused join).
  error::Result<ChatEvent> record_event(const native::client::ReceivedRecord& record, bool& at_once);
  // The roster of every channel where presence changed some member.
  std::vector<ChatEvent> presence_rosters();
  // The whole friends list, for the window.
  ChatEvent friends_event() const;
  // Whisper steps. A refusal means nothing was written.
  error::Result<Refusal> resolve_whisper_target(PendingWhisper whisper);
  error::Result<Refusal> submit_whisper(std::string_view peer, std::uint32_t presence_id, std::string_view text);
  error::Result<Refusal> request_temporary_presence(const native::model::ToonHandle& handle);
  error::Result<Refusal> request_friend_toons(std::uint32_t account);
  // The retry pass after a record: fills in parked whispers, asks for what
  // is missing, delivers what can be and gives up what waited ten seconds.
  error::Result<void> dispatch_record(const native::model::IncomingMessage& message);
  // The server's copy of one of our whispers: Idle when it matches a
  // pending echo.
  ChatEvent apply_whisper_echo(const native::model::ChatWhisper& echo, const native::stream::RecordRoute& route);

  // Sends the club subscription when one is due and nothing is buffered.
  error::Result<void> send_club_subscription();

  // Group records of a receive pass. Information requests that cannot be
  // built are dropped; their write errors are returned.
  error::Result<ChatEvent> apply_invitation(const native::model::ClubInviteAction& invitation);
  error::Result<ChatEvent> apply_search_result(const std::vector<std::uint32_t>& ids);
  error::Result<ChatEvent> apply_club_info(const std::vector<native::model::ClubSummary>& groups,
                                           const native::stream::RecordRoute& route);
  // The first group's update (Idle for none); the others are queued.
  ChatEvent queue_group_updates(const std::vector<native::model::ClubSummary>& groups, bool member,
                                const native::stream::RecordRoute& route);
  // Asks about the next chunk of the latest search, if any is left.
  error::Result<void> refresh_club_info();
  error::Result<void> send_club_info_request(std::uint32_t token, std::span<const std::uint32_t> ids);

  native::client::NativeConnection connection_;
  native::protocol::Zo2NativeProtocol protocol_;
  SessionEnvironment environment_;
  std::optional<native::model::ToonHandle> club_subscription_;
  std::optional<native::model::ToonHandle> selected_toon_;
  std::deque<ChatEvent> pending_events_;
  std::deque<PendingLocalEcho> pending_echoes_;
  std::deque<PendingWhisperEcho> pending_whisper_echoes_;
  std::deque<PendingWhisper> pending_whispers_;  // in parking order
  // Requests made for whispers: names until answered, accounts for the
  // session, handles until a whisper is delivered through them.
  std::set<native::model::ToonFullName> requested_toon_names_;
  std::set<std::uint32_t> requested_friend_toons_;
  std::set<native::model::ToonHandle> requested_presences_;
  std::map<std::uint8_t, JoinedChannel> joined_;
  std::map<std::uint32_t, PendingJoin> pending_joins_;
  PresenceTracker presence_;
  FriendMap friends_;
  BlockMap blocked_;
  std::map<std::uint32_t, std::uint32_t> invitations_;  // group id to the program its answer repeats
  std::deque<std::vector<std::uint32_t>> club_info_chunks_;  // of the latest search; 8 ids at most each
  std::uint32_t maintenance_counter_ = 0;
};

struct LiveChat::Established {
  LiveChat session;
  std::vector<ChatEvent> events;  // in order, for the window
};

// The keep-alive time: whole seconds times 1,000,000 plus the nanoseconds
// divided by 1,000, refused at 2^63 microseconds or more.
// Example: (1 s, 999 ns) gives 1000000; (9223372036854 s, 775808000 ns) is
// 2^63 and fails with "system clock exceeds native ping range".
error::Result<std::int64_t> ping_time_us(std::uint64_t seconds, std::uint32_t nanoseconds);

}  // namespace chat::session
