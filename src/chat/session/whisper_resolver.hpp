#pragma once

// Whispers on their way out: addressed by presence id, which is what the
// request carries. A whisper to an account, a toon, a toon name or a typed
// name is parked while the server is asked for what is missing (a friend's
// toons, a toon name's handle, a toon's temporary presence), sent from the
// pass that follows the answer, or given up after ten seconds. Whispers
// coming in are filed under their sender as the session knows them, which
// may mean asking the server who a character is first. Operations put their
// events and the records to write into an outbox. Network thread only
// (inside the chat session).

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "chat/session/echo_matcher.hpp"
#include "chat/session/friends.hpp"
#include "chat/session/outbox.hpp"
#include "chat/session/presence_tracker.hpp"
#include "chat/chat_event.hpp"
#include "chat/whisper_partner.hpp"
#include "chat/whisper_target.hpp"
#include "error/error.hpp"
#include "native/model/identity.hpp"
#include "native/model/chat_records.hpp"
#include "native/model/incoming_message.hpp"
#include "native/presence/presence_directory.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace chat::session {

// A whisper waiting until its addressee's presence id is known.
struct PendingWhisper {
  WhisperPartner peer;                    // the conversation, for the echo and a failure
  std::string text;                       // trimmed
  std::optional<std::string> typed_name;  // a typed name that matched no friend
  std::optional<std::uint32_t> account;
  std::optional<native::model::ProfileAddress> profile;
  std::optional<native::model::ToonFullName> toon_name;
  std::optional<native::model::ToonHandle> toon_handle;
  std::chrono::steady_clock::time_point queued;
};

// A whisper received from a character the session has not placed yet,
// waiting while the server is asked who that is.
struct HeldWhisper {
  native::model::ChatWhisper whisper;
  std::chrono::steady_clock::time_point held;
  std::uint64_t arrival = 0;  // counts every whisper held this session
};

// What resolving reads of the rest of the session.
struct WhisperContext {
  const native::protocol::Zo2NativeProtocol& protocol;
  const native::presence::PresenceDirectory& directory;
  const PresenceTracker& presence;
  const FriendMap& friends;
  EchoMatcher& echoes;  // a whisper sent awaits its copy here
  const std::function<std::chrono::steady_clock::time_point()>& now;
};

class WhisperResolver {
 public:
  // Whispers `text` (already trimmed, not empty, within the request's
  // bounds) to the target: at once when its presence id is known, else
  // parked. A presence id that names another account or character now
  // than the peer's lasting ones (a stranger's conversation) is passed over
  // for those. A refusal means nothing was written or parked.
  error::Result<Refusal> send(const WhisperTarget& target, const WhisperPartner& peer, std::string_view text,
                              const WhisperContext& context, Outbox& out);

  // The retry pass after a record: fills in parked whispers from the
  // friends list and the answer, asks for what is missing, delivers what
  // can be and gives up what waited ten seconds; then passes on the held
  // received whispers whose sender is now placed.
  error::Result<void> after_record(const native::model::IncomingMessage& message, const WhisperContext& context,
                                   Outbox& out);

  // A whisper received, as the window files it: from a friend's known
  // character, the friend; from a character the session has placed, that
  // person by account or character. Any other character is asked about
  // (its name resolved to a handle, the handle's presence asked for) and
  // the line waits, none given, until the answer places it or
  // `kHoldLimit` passed; a later line from a waiting character waits behind
  // it.
  error::Result<std::optional<ChatEvent::Whisper>> received(native::model::ChatWhisper whisper,
                                                            const WhisperContext& context, Outbox& out);
  // The other party a character names, as far as the session knows now,
  // asking nothing, with every identity known of her.
  WhisperPartner partner_of(const native::model::ToonFullName& toon, const WhisperContext& context) const;
  // Passes on, in order of arrival, the held whispers whose sender is now
  // placed or that waited `kHoldLimit` (placed as far as the session knows
  // then). Looks only at the senders a record may have placed since the
  // last call and at the oldest held whisper, so a call costs the same
  // with ten whispers held and with ten thousand.
  void release_held(const WhisperContext& context, Outbox& out);
  // The session is ending: every received whisper still held goes on, as
  // the hold limit would have let it (placed as far as the session knows),
  // and every parked whisper is given up at once, since nothing will ever
  // send it now, saying that the connection closed.
  void wind_up(const WhisperContext& context, Outbox& out);

  const std::deque<PendingWhisper>& pending() const { return pending_; }
  // How many received whispers wait for their sender to be placed.
  std::size_t held_count() const { return held_count_; }

  // How long a received whisper waits for its sender to be placed.
  static constexpr std::chrono::seconds kHoldLimit{2};

 private:
  error::Result<Refusal> park(PendingWhisper whisper, const WhisperContext& context, Outbox& out);
  // Whose conversation a character's line goes to: the friend the list
  // names her as, else she herself by her account, character or full name.
  WhisperPartner listed_or_placed(const native::model::ToonFullName& toon, const WhisperContext& context) const;
  // Writes the whisper and awaits its copy; its local line is queued unless
  // it was `shown` when the whisper was parked.
  error::Result<Refusal> submit(const WhisperPartner& peer, std::uint32_t presence_id, std::string_view text,
                                const WhisperContext& context, Outbox& out, bool shown = false);
  // Why a parked whisper is given up, in words the user reads: a friend who
  // is offline, a character name the server does not know, else that the
  // addressee could not be found.
  std::string failure_reason(const PendingWhisper& whisper, const WhisperContext& context) const;
  // Tells the user the whisper never went, and why, in its conversation.
  void give_up(PendingWhisper&& whisper, const WhisperContext& context, Outbox& out) const;
  // Holds a whisper behind its sender's earlier ones, or as the first of a
  // sender the session is asking about.
  void hold(native::model::ChatWhisper whisper, const WhisperContext& context);
  // Notes which held senders the record may have placed: those a name
  // answer names, those whose handle's presence an update brought, every
  // one after news of friends or of presence fields.
  void note_placing_news(const native::model::IncomingMessage& message, const WhisperContext& context);
  // Passes on every held whisper of these senders, all in order of arrival.
  void pass_on(const std::vector<native::model::ToonFullName>& going, const WhisperContext& context, Outbox& out);
  // A line of the character went on, filed under `partner`: what the
  // window was told of her, for a later answer to add to.
  void went_on(const native::model::ToonFullName& toon, const WhisperPartner& partner);
  // Tells the window, with a Whisper that carries no line, who wrote lines
  // that went on before the server placed their writer: after the answer
  // that resolves her name (`answer_taken`: one the session asked for) or
  // the presence that names her account.
  void tell_placed(const native::model::IncomingMessage& message, bool answer_taken, const WhisperContext& context,
                   Outbox& out);
  // Whether a line from the character may go on without asking: a
  // friend's, one whose earlier line went on, or one resolved to a handle
  // whose presence is known or to none at all.
  bool placeable(const native::model::ToonFullName& toon, const WhisperContext& context) const;
  // Asks the server for the character's handle, once while outstanding.
  error::Result<Refusal> request_toon_name(const native::model::ToonFullName& toon, const WhisperContext& context,
                                           Outbox& out);

  error::Result<Refusal> request_temporary_presence(const native::model::ToonHandle& handle,
                                                    const WhisperContext& context, Outbox& out);
  error::Result<Refusal> request_friend_toons(std::uint32_t account, const WhisperContext& context, Outbox& out);

  std::deque<PendingWhisper> pending_;  // in parking order
  // Requests made for whispers: names until answered, accounts for the
  // session, handles until a whisper is delivered through them.
  std::set<native::model::ToonFullName> requested_toon_names_;
  std::set<std::uint32_t> requested_friend_toons_;
  std::set<native::model::ToonHandle> requested_presences_;
  // What the server answered for each character name asked about: its
  // handle, or none for a name it does not know.
  std::map<native::model::ToonFullName, std::optional<native::model::ToonHandle>> resolved_toons_;
  // Characters a line of which has gone on: their later lines go on at
  // once, placed as the session knows them then, rather than wait again
  // for an answer that may never come.
  std::set<native::model::ToonFullName> gone_on_;
  // Received whispers waiting, by sender, each sender's in order of arrival.
  std::map<native::model::ToonFullName, std::deque<HeldWhisper>> held_;
  std::size_t held_count_ = 0;
  std::uint64_t arrivals_ = 0;
  // The first held whisper of each sender, oldest first, for the hold
  // limit. An entry whose sender went on since is passed over.
  struct FirstHeld {
    std::chrono::steady_clock::time_point held;
    std::uint64_t arrival = 0;
    native::model::ToonFullName toon;
  };
  std::deque<FirstHeld> first_held_;
  // Held senders a record may have placed, looked at by the next release.
  std::set<native::model::ToonFullName> news_;
  // Held senders by the handle their name was resolved to, while the
  // handle's presence is not known.
  std::map<native::model::ToonHandle, std::set<native::model::ToonFullName>> awaiting_presence_;
  // Characters whose lines went on before the server named their account,
  // with the lasting identities the window was told then; and the same by
  // the handle their name resolved to, whose presence names the account.
  std::map<native::model::ToonFullName, std::vector<PartnerKey>> unplaced_;
  std::map<native::model::ToonHandle, std::set<native::model::ToonFullName>> unplaced_by_handle_;
};

}  // namespace chat::session
