#pragma once

// The fake chat server as an auto-responder, at the level of records: after
// the handshake it reads each request of the client, finds its route in a
// table and sends the table's answer, drawn from a `ServerWorld`; it also
// sends every record the server pushes unprompted. Records go out in one of
// four shapes, so the client's stream is tried against segmentation and
// coalescing alike. Runs as steps of a `Script` on the peer's thread; the
// test reads what the client asked afterwards.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chat_request_readers.hpp"
#include "chat_server_peer.hpp"
#include "request_readers.hpp"
#include "server_world.hpp"
#include "social_request_readers.hpp"

namespace peers {

using Bytes = std::vector<std::uint8_t>;

// One request of the client as the responder read it: the table row's name,
// the route, the whole record, and what the answers need of it (the
// decoded body of a schema-encoded request, the fields of a hand-packed one).
struct ClientRequest {
  std::string name;
  std::uint8_t slot = 0;
  std::uint8_t command = 0;
  Bytes record;
  bsn::BsnValue value;
  std::optional<JoinRequest> join;
  std::optional<std::uint8_t> leave;
  std::optional<MessageRequest> message;
  // The channel the client held at a message's index when it was read.
  std::optional<ChannelKey> channel;
  std::optional<WhisperRequest> whisper;
  std::optional<ClubSubscribeRequest> subscription;
  std::optional<InviteAnswerRequest> invite_answer;
  std::optional<ToonSelectRequest> toon_select;
  std::optional<CacheRequest> cache;
  std::optional<ProfileReadRequest> profile_read;
};

// The channel a join asks for.
ChannelKey channel_key(const JoinRequest& join);

// What the responder keeps between requests: the channel held at each
// channel index (none: the index is free), and the clubs whose invitations
// the client accepted (listed among the toon's clubs from then on).
struct ResponderState {
  std::vector<std::optional<ChannelKey>> slots = std::vector<std::optional<ChannelKey>>(7);
  std::vector<std::uint32_t> accepted_clubs;
};

using Answer = std::function<error::Result<std::vector<Bytes>>(
    const native::protocol::Zo2NativeProtocol&, const ServerWorld&, ResponderState&, const ClientRequest&)>;

// One request route: how its body is read, and what answers it (nothing,
// for the routes the server only takes note of).
struct ResponderRow {
  std::string name;
  std::uint8_t slot = 0;
  std::uint8_t command = 0;
  std::string request_type;  // the schema type of a schema-encoded body; empty when packed by hand
  Answer answer;
};

// Every request route the client sends after the handshake, with the
// server's usual answer: "ping", "message-frame", "friend-toons",
// "statistics", "temporary-presence", "join", "leave", "message", "whisper",
// "channel-list", "conference-descriptions", "cache", "club-subscribe",
// "club-search", "invite-answer", "club-info", "profile-read",
// "resolve-toon-name", "toon-select".
std::vector<ResponderRow> responder_table();

// Every record the server sends unprompted, by name: "toon-list",
// "friends", "account-blocks", "toon-blocks", "game-site-info",
// "current-season", "current-season-error", "welcome", "club-settings",
// "settings-available", "initial-notifies-complete", "server-version",
// "regulator-update", "statistics-update", "address-query",
// "member-clan-tags", "club-invitation", "whisper", "unmapped-club-record"
// (the 38-byte record of slot 13, command 50 that the client skips),
// "logon-response", "resume-response", "proof-request", "configuration",
// "boom".
std::vector<std::string> pushed_record_names();
error::Result<Bytes> pushed_record(const native::protocol::Zo2NativeProtocol& protocol, const ServerWorld& world,
                                   std::string_view name);

// How a batch of records is written.
enum class Delivery {
  Coalesced,     // all in one write
  OneWriteEach,  // one write per record
  SplitEach,     // each record in two writes, cut in its middle
  Straddling,    // all at once, cut in the middle of every record: each write ends one record and begins the next
};

// Writes the records so shaped; between two writes of one batch it pauses
// briefly so the client's reads see them apart.
error::Result<void> deliver(PeerSession& session, std::vector<Bytes> records, Delivery delivery);

class Responder {
 public:
  explicit Responder(ServerWorld world = default_world(), std::vector<ResponderRow> table = responder_table());

  // The row of that name, to change its answer (aborts when there is none:
  // a test typo).
  ResponderRow& row(std::string_view name);

  // A step that reads and answers `count` requests, writing each answer so shaped.
  PeerStep answer(std::size_t count, Delivery delivery) const;
  // A step that sends the named unprompted records as one batch.
  PeerStep push(std::vector<std::string> names, Delivery delivery) const;

  // The requests read so far, in arrival order; any thread once the script
  // has ended.
  std::vector<ClientRequest> requests() const;
  // Those from the `first`th on; any thread, also while the script runs.
  // Example: requests_from(2) after three requests gives the third.
  std::vector<ClientRequest> requests_from(std::size_t first) const;
  // Those of them read by the table row of that name, in arrival order.
  // Example: requests_named("whisper") after two whispers and a join gives
  // the two whispers.
  std::vector<ClientRequest> requests_named(std::string_view name) const;
  // Whether the client holds that channel index now. The script's thread
  // only (the answers change it).
  bool slot_in_use(std::uint8_t slot) const;
  // The index at which the client holds that channel now, if it does. The
  // script's thread only.
  std::optional<std::uint8_t> slot_of(const ChannelKey& channel) const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace peers
