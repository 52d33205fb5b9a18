#pragma once

// Whispers on their way out: addressed by presence id, which is what the
// request carries. A whisper to an account, a toon, a toon name or a typed
// name is parked while the server is asked for what is missing (a friend's
// toons, a toon name's handle, a toon's temporary presence), sent from the
// pass that follows the answer, or given up after ten seconds. Operations
// put their events and the records to write into an outbox. Network thread
// only (inside the chat session).

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "chat/session/echo_matcher.hpp"
#include "chat/session/friends.hpp"
#include "chat/session/outbox.hpp"
#include "chat/whisper_target.hpp"
#include "error/error.hpp"
#include "native/model/identity.hpp"
#include "native/model/incoming_message.hpp"
#include "native/presence/presence_directory.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace chat::session {

// A whisper waiting until its addressee's presence id is known.
struct PendingWhisper {
  std::string peer;                       // the conversation's label, for the echo and a failure
  std::string text;                       // trimmed
  std::optional<std::string> typed_name;  // a typed name that matched no friend
  std::optional<std::uint32_t> account;
  std::optional<native::model::ProfileAddress> profile;
  std::optional<native::model::ToonFullName> toon_name;
  std::optional<native::model::ToonHandle> toon_handle;
  std::chrono::steady_clock::time_point queued;
};

// What resolving reads of the rest of the session.
struct WhisperContext {
  const native::protocol::Zo2NativeProtocol& protocol;
  const native::presence::PresenceDirectory& directory;
  const FriendMap& friends;
  EchoMatcher& echoes;  // a whisper sent awaits its copy here
  const std::function<std::chrono::steady_clock::time_point()>& now;
};

class WhisperResolver {
 public:
  // Whispers `text` (already trimmed, not empty, within the request's
  // bounds) to the target: at once when its presence id is known, else
  // parked. A refusal means nothing was written or parked.
  error::Result<Refusal> send(const WhisperTarget& target, std::string_view peer, std::string_view text,
                              const WhisperContext& context, Outbox& out);

  // The retry pass after a record: fills in parked whispers from the
  // friends list and the answer, asks for what is missing, delivers what
  // can be and gives up what waited ten seconds.
  error::Result<void> after_record(const native::model::IncomingMessage& message, const WhisperContext& context,
                                   Outbox& out);

  const std::deque<PendingWhisper>& pending() const { return pending_; }

 private:
  error::Result<Refusal> park(PendingWhisper whisper, const WhisperContext& context, Outbox& out);
  error::Result<Refusal> submit(std::string_view peer, std::uint32_t presence_id, std::string_view text,
                                const WhisperContext& context, Outbox& out);
  error::Result<Refusal> request_temporary_presence(const native::model::ToonHandle& handle,
                                                    const WhisperContext& context, Outbox& out);
  error::Result<Refusal> request_friend_toons(std::uint32_t account, const WhisperContext& context, Outbox& out);

  std::deque<PendingWhisper> pending_;  // in parking order
  // Requests made for whispers: names until answered, accounts for the
  // session, handles until a whisper is delivered through them.
  std::set<native::model::ToonFullName> requested_toon_names_;
  std::set<std::uint32_t> requested_friend_toons_;
  std::set<native::model::ToonHandle> requested_presences_;
};

}  // namespace chat::session
