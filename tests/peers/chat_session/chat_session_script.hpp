#pragma once

// The chat server's side of a chat session after the handshake, for the
// chat session's loopback tests: the establishment as a script of named
// steps, and step factories for what a test adds (joins answered with the
// client's own token, member pages, channel lines, the end of the stream).
// What the client sent is kept in a log the test reads after the script.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "chat_records.hpp"
#include "chat_request_readers.hpp"
#include "chat_server_peer.hpp"
#include "native/model/incoming_message.hpp"
#include "native/stream/record_route.hpp"

namespace peers {

// The client's chat requests in arrival order. Shared by the steps of one
// script and the test; any thread.
class ChatLog {
 public:
  void add_join(JoinRequest join);
  void add_leave(std::uint8_t index);
  void add_message(MessageRequest message);
  void add_ping(std::int64_t time_us);
  void add_frame_id(std::uint32_t id);
  std::vector<JoinRequest> joins() const;
  std::vector<std::uint8_t> leaves() const;
  std::vector<MessageRequest> messages() const;
  std::vector<std::int64_t> pings() const;
  // The correlation ids of the maintenance frames.
  std::vector<std::uint32_t> frame_ids() const;

 private:
  mutable std::mutex mutex_;
  std::vector<JoinRequest> joins_;
  std::vector<std::uint8_t> leaves_;
  std::vector<MessageRequest> messages_;
  std::vector<std::int64_t> pings_;
  std::vector<std::uint32_t> frame_ids_;
};

// A Join change whose member is known by name.
records::MembershipEntry member_join(std::uint32_t handle, std::string name, std::uint32_t presence_id = 0);
records::MembershipEntry member_leave(std::uint32_t handle);

// What the establishment script sends.
struct ChatSessionContent {
  std::vector<native::model::ToonDisplay> toons = {{"Raynor", 1}};
  native::model::ToonHandle selected_handle{1, 0x5332, 1, 77};
  std::vector<std::uint32_t> conference_ids = {1033, 1034};
  std::uint8_t first_slot = 0;
  std::uint32_t local_member = 100;
  // The first channel's initial listing, in one page: ourselves and alice.
  std::vector<records::MembershipEntry> first_members = {member_join(100, "Raynor#123", 7),
                                                         member_join(101, "alice", 8)};
};

// The handshake, then the establishment: "cache-request", "toon-list",
// "toon-select", "statistics", "list-requests", "channel-pages",
// "first-join", "first-members".
Script chat_session_script(std::shared_ptr<ChatLog> log, ChatSessionContent content = {});

// Reads one join into the log.
PeerStep expect_join(std::shared_ptr<ChatLog> log);
// Sends the answer; with `echo_token` its token is that of the latest
// logged join.
PeerStep send_join_answer(std::shared_ptr<ChatLog> log, records::JoinAnswer answer, bool echo_token = true);
// Reads one join and answers it at once with success at that slot.
PeerStep answer_join(std::shared_ptr<ChatLog> log, std::uint8_t slot, std::uint32_t local_member);
PeerStep expect_leave(std::shared_ptr<ChatLog> log);
// Reads a ping into the log.
PeerStep expect_ping(std::shared_ptr<ChatLog> log);
// Reads the two maintenance frames into the log.
PeerStep expect_maintenance(std::shared_ptr<ChatLog> log);
// Reads the club subscription, which must be for this toon.
PeerStep expect_club_subscription(native::model::ToonHandle toon);
PeerStep expect_message(std::shared_ptr<ChatLog> log);
// Sends every record in one write.
PeerStep send_records(
    std::function<std::vector<error::Result<std::vector<std::uint8_t>>>(const native::protocol::Zo2NativeProtocol&)>
        build);
PeerStep send_members(std::uint8_t slot, bool end_of_initial, std::vector<records::MembershipEntry> changes);
PeerStep send_line(std::uint8_t slot, std::uint32_t member, std::string text);
// Expects the client to close the connection without writing anything.
PeerStep expect_closed();

// The records a server sends, decoded, while a session establishes and
// joins the public channel 1033 in slot 0, the user "Raynor" (member 100,
// presence 7) its only member: for tests and benchmarks that script the
// session's record seam instead of a socket.
struct DecodedRecord {
  native::stream::Route route;
  native::model::IncomingMessage message;
};
std::vector<DecodedRecord> one_channel_establishment();

}  // namespace peers
