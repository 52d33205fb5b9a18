#pragma once

// The chat session of one connection to the chat server, from the end of the
// handshake to its close: the toon selection, the public channel list, the
// channels with their members, channel messages with their local echo,
// whispers, friends, blocked accounts, presence and portraits, and groups
// with their invitations and searches. Its parts keep their own state (echo
// matching, whisper resolution, the groups directory, presence) and hand
// back events and records; the session queues the one and writes the other
// through its record link.
// Owned by the network thread: every member function runs there only, and
// none takes a lock.

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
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
#include "chat/session/joined_channel.hpp"
#include "chat/session/echo_matcher.hpp"
#include "chat/session/friends.hpp"
#include "chat/session/groups_directory.hpp"
#include "chat/session/outbox.hpp"
#include "chat/session/presence_tracker.hpp"
#include "chat/session/record_link.hpp"
#include "chat/session/session_environment.hpp"
#include "chat/session/whisper_resolver.hpp"
#include "error/error.hpp"
#include "native/client/native_connection.hpp"
#include "native/model/chat_records.hpp"
#include "native/model/club_records.hpp"
#include "native/model/identity.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace chat::session {

// A join sent and not yet answered.
struct PendingJoin {
  ChatChannel channel;
  std::chrono::steady_clock::time_point requested;
};

class LiveChat {
 public:
  // At most this many pending echoes are kept; the oldest go first.
  static constexpr std::size_t kMaxPendingEchoes = EchoMatcher::kMaxPendingEchoes;
  static constexpr std::size_t kMaxPendingWhisperEchoes = EchoMatcher::kMaxPendingWhisperEchoes;

  struct Established;

  // Turns a protected connection into a session: asks for the cache, selects
  // the account's first toon, subscribes to presence statistics, fetches the
  // public channel list and joins `first_channel` (or the public channel
  // 1033 when that join is refused or cannot be built), and returns once the
  // joined channel's initial member listing is complete, with the events it
  // produced on the way. On failure the connection is released.
  static error::Result<Established> establish(native::client::NativeConnection connection, ChatChannel first_channel,
                                              const bgs::DeploymentSettings& settings, SessionEnvironment environment);
  // The same over any record link (the seam tests run the session through),
  // with the protocol tables the session builds its requests from.
  static error::Result<Established> establish(std::unique_ptr<RecordLink> link,
                                              native::protocol::Zo2NativeProtocol protocol, ChatChannel first_channel,
                                              const bgs::DeploymentSettings& settings, SessionEnvironment environment);

  LiveChat(LiveChat&&) noexcept = default;
  LiveChat& operator=(LiveChat&&) noexcept = default;

  // One receive pass: the oldest queued event when there is one; else the
  // event of one record read from the server (waiting at most the link's
  // read time-out, whose expiry comes back as Error::Io). Exactly one event
  // per call; everything else a record causes is queued.
  error::Result<ChatEvent> receive();
  // Whether the next receive pass returns at once: an event is queued or a
  // whole record has arrived, with what has reached the socket read
  // first, so that a busy server whose last receive ran out does not look
  // paused. Network thread only.
  bool ready() {
    return !pending_events_.empty() || link_->record_ready() || (link_->receive_waiting() && link_->record_ready());
  }

  // A channel line taken out of its record: its text, and its author as
  // the line's channel knows them. It turns into its event where the
  // receiver keeps it, so that neither the text nor the author is moved on
  // the way, which a flood pays for with every line. The turning consumes
  // it: only a line given up with std::move converts, and it is never
  // copied or moved, so that its text has one owner and one event.
  class ArrivedLine {
   public:
    ArrivedLine(const ArrivedLine&) = delete;
    ArrivedLine& operator=(const ArrivedLine&) = delete;
    operator ChatEvent() &&;  // NOLINT: implicit on purpose

   private:
    friend class LiveChat;
    ArrivedLine(std::string&& text, const MemberMap* authors, std::uint32_t author, std::uint8_t index)
        : text_(std::move(text)), authors_(authors), author_(author), index_(index) {}
    std::string text_;
    const MemberMap* authors_;
    std::uint32_t author_;
    std::uint8_t index_;
  };
  // Where take_arrived_lines puts each line: `ChatEvent event =
  // std::move(line);` takes its event.
  class LineSink {
   public:
    virtual void line(ArrivedLine&& line) = 0;

   protected:
    ~LineSink() = default;
  };
  // The channel lines that have already arrived, at most `most`, each
  // handed to `sink` as the event a receive pass would give, without a
  // pass each. It takes lines only while a line is nothing but its event
  // (nothing queued, no whisper held or waiting, no line of ours waiting
  // for its copy, presence with nothing to ask), and stops at the first
  // record that is not a line or has not all arrived: the next receive
  // pass takes that one. How many it handed. Network thread only.
  std::size_t take_arrived_lines(std::size_t most, LineSink& sink);

  // Asks to join a channel; the answer comes through `receive`. A channel
  // whose request cannot be built (a private name over the schema's bound)
  // is refused with a queued JoinFailed and nothing is written.
  error::Result<void> join_channel(ChatChannel channel);
  // Leaves the channel in that slot and drops its pending echoes.
  error::Result<void> leave_channel(std::uint8_t index);
  // Sends a line to the channel in that slot and queues its local echo. A
  // text the request cannot carry is a refusal, not an error.
  error::Result<Refusal> send_message(std::uint8_t index, std::string_view text);

  // Whispers `text` (trimmed of white space) to the target; `peer` is the
  // conversation it was written in, which its local copy and a failure
  // name. Sent at once when the target's presence id is known (its local
  // copy is queued); otherwise parked while the server is asked for what is
  // missing, sent from a later receive pass, or given up with WhisperFailed
  // after ten seconds. Refused (nothing written or parked) for an empty
  // text, a text the request cannot carry, or a request that cannot be
  // built; the window shows a refusal's own text, text(). A failed write is
  // an error: the stream is broken.
  error::Result<Refusal> send_whisper(WhisperTarget target, const WhisperPartner& peer, std::string_view text);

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

  // The session is ending, whether closed or broken: what it would still
  // have told the window, in order. The events queued for later passes;
  // every received whisper held while the server is asked who wrote it,
  // placed as far as the session knows; and every whisper of ours still
  // waiting for its addressee, given up (WhisperFailed, "the connection
  // closed") in parking order. Returned, not queued: no receive pass
  // follows.
  std::vector<ChatEvent> wind_up();

  // Shuts the link down both ways (its failure is the result) and releases
  // the session without writing anything to the server.
  static error::Result<void> close(LiveChat session);

  // --- State, for the connected loop and tests ---
  RecordLink& link() { return *link_; }
  const native::protocol::Zo2NativeProtocol& protocol() const { return protocol_; }
  const std::map<std::uint8_t, JoinedChannel>& joined() const { return joined_; }
  const std::map<std::uint32_t, PendingJoin>& pending_joins() const { return pending_joins_; }
  const std::deque<PendingLocalEcho>& pending_echoes() const { return echoes_.lines(); }
  std::size_t queued_events() const { return pending_events_.size(); }
  const std::optional<native::model::ToonHandle>& selected_toon() const { return selected_toon_; }
  std::uint32_t maintenance_counter() const { return maintenance_counter_; }
  const std::deque<PendingWhisper>& pending_whispers() const { return whispers_.pending(); }
  std::size_t held_whisper_count() const { return whispers_.held_count(); }
  const std::deque<PendingWhisperEcho>& pending_whisper_echoes() const { return echoes_.whispers(); }
  const PresenceTracker& presence() const { return presence_; }
  const FriendMap& friends() const { return friends_; }
  const BlockMap& blocked() const { return blocked_; }
  const std::map<std::uint32_t, std::uint32_t>& invitations() const { return groups_.invitations(); }
  const std::deque<std::vector<std::uint32_t>>& club_info_chunks() const { return groups_.info_chunks(); }

 private:
  struct Progress;  // how far establishment has come (establish.cpp)

  LiveChat(std::unique_ptr<RecordLink> link, native::protocol::Zo2NativeProtocol protocol,
           SessionEnvironment environment);

  // The join request of a channel (public ones in the locale "enUS").
  error::Result<std::vector<std::uint8_t>> join_request(const ChatChannel& channel, std::uint32_t token) const;

  // The one place a record is acted on, while establishing (`progress`
  // set) and in a receive pass alike: its own event, if it makes one, with
  // further events and the records to write in `out`. `at_once` is set for
  // the records whose pass has no follow-ups (a refused join).
  // A channel line's text moves from the record into its event.
  error::Result<std::optional<ChatEvent>> take_record(native::client::ReceivedRecord& record, Progress* progress,
                                                      bool& at_once, Outbox& out);
  // The join answer of a receive pass: ChannelJoined, or JoinFailed for a refusal.
  error::Result<ChatEvent> apply_join_answer(const native::model::ChatJoin& answer);
  // The join answer while establishing: the first channel, or the public
  // channel 1033 in its place.
  error::Result<std::optional<ChatEvent>> establishing_join_answer(const native::model::ChatJoin& answer,
                                                                   Progress& progress, Outbox& out);
  // A member page: its events (member joined or left, then the roster);
  // joins and leaves are news only once the session is established and the
  // channel's listing is complete.
  std::vector<ChatEvent> apply_membership(const native::model::ChatMembership& page, bool connected);
  // Whether a channel line arriving now would be nothing but its event:
  // no event queued ahead of it, no received whisper held for its sender,
  // no whisper of ours waiting for its addressee, no line of ours waiting
  // for the server's copy, presence with nothing to refresh or ask. While
  // it holds, lines that have arrived are taken without a pass each.
  bool nothing_to_follow_up() const;
  // A channel line taken out of its record (its text moved), with the
  // members of its channel (null when not joined): the one way a line
  // becomes its event.
  static ArrivedLine arrived_line(native::model::ChatMessage& line, const MemberMap* authors);
  // A channel line in a receive pass: Idle for the server's copy of our own
  // line, else its event.
  ChatEvent line_event(native::model::ChatMessage& line, const native::stream::RecordRoute& route);

  // The server's copy of one of our whispers: Idle when it matches a
  // pending echo.
  ChatEvent apply_whisper_echo(const native::model::ChatWhisper& echo, const native::stream::RecordRoute& route);
  // The roster of every channel where presence changed some member.
  std::vector<ChatEvent> presence_rosters();
  // The whole friends list, for the window.
  ChatEvent friends_event() const;
  WhisperContext whisper_context();

  // Writes the records in order; the first failure ends it.
  error::Result<void> flush(Outbox& out);
  // Queues the events, writes the records, and gives `result` unless a
  // write failed first.
  template <class T>
  error::Result<T> settle(error::Result<T> result, Outbox& out);

  std::unique_ptr<RecordLink> link_;
  native::protocol::Zo2NativeProtocol protocol_;
  SessionEnvironment environment_;
  std::optional<native::model::ToonHandle> selected_toon_;
  std::deque<ChatEvent> pending_events_;
  std::map<std::uint8_t, JoinedChannel> joined_;
  std::map<std::uint32_t, PendingJoin> pending_joins_;
  EchoMatcher echoes_;
  WhisperResolver whispers_;
  GroupsDirectory groups_;
  PresenceTracker presence_;
  FriendMap friends_;
  BlockMap blocked_;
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
