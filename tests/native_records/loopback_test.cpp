// The chat server client against the fake chat server's responder over
// loopback, through the encrypted record stream: the client sends every
// request route it has and receives every incoming route of the table, the
// answers written coalesced, one record per write, split in two and
// straddling record boundaries.

#include <cerrno>
#include <chrono>
#include <map>
#include <set>

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "native/model/whisper_target.hpp"
#include "club_records.hpp"
#include "handshake_script.hpp"
#include "loopback_client.hpp"
#include "peer_keys.hpp"
#include "responder.hpp"
#include "socket_pair_stream.hpp"
#include "test_schema.hpp"

namespace {

using native::model::IncomingKind;
using native::model::IncomingMessage;
using peers::Delivery;
using Route = std::pair<int, int>;
namespace model = native::model;

// Holds the server's script and the client's side of one connection. The server follows the script
// step by step while the test sends requests and reads the answers in the same order. Each route
// received is noted, for a comparison with the route table at the end.
class Loopback : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handshake steps come first and the steps below are added behind them. The number in each
    // answer step equals the requests the test sends for that group, such as 5 for one channel
    // message and four whispers, 25 in all. A request added to the test needs its group's number
    // raised.
    script_ = peers::handshake_script();
    // The shapes vary from one group of requests to the next.
    script_.then("toon-list", responder_.push({"toon-list"}, Delivery::OneWriteEach))
        .then("start", responder_.answer(3, Delivery::SplitEach))
        .then("lists", responder_.answer(2, Delivery::Straddling))
        .then("joins", responder_.answer(3, Delivery::Coalesced))
        .then("lines", responder_.answer(5, Delivery::Straddling))
        .then("friends", responder_.answer(3, Delivery::SplitEach))
        .then("profile", responder_.answer(1, Delivery::OneWriteEach))
        .then("clubs", responder_.answer(4, Delivery::Straddling))
        .then("upkeep", responder_.answer(3, Delivery::SplitEach))
        .then("leave", responder_.answer(1, Delivery::Coalesced))
        .then("pushed", responder_.push(pushed(), Delivery::Straddling))
        .then("pushed-again", responder_.push(pushed(), Delivery::SplitEach));
  }

  // Leaves out toon-list because the script pushes it by itself right after the handshake. Script
  // and test both take the names from here, so they agree on the order.
  static std::vector<std::string> pushed() {
    std::vector<std::string> names;
    for (const std::string& name : peers::pushed_record_names()) {
      if (name != "toon-list") names.push_back(name);
    }
    return names;
  }

  // The next record, which must be of this kind.
  IncomingMessage next(IncomingKind expected) {
    auto record = connection().next_record();
    EXPECT_TRUE(record) << record.error().message();
    if (!record) return {};
    // The route is noted before the kind is checked, so the final comparison covers what really
    // arrived. The slot is dereferenced, so a record read here must have one.
    received_.insert({*record->route.slot, record->route.command});
    EXPECT_EQ(model::incoming_kind(record->message), expected)
        << model::debug_text(record->message) << " instead of " << model::incoming_kind_name(expected);
    return std::move(record->message);
  }
  template <IncomingKind K>
  model::IncomingPayload<K> next_as() {
    // The payload pointer points into the message, so the message is kept in a local and the
    // payload is copied out. A wrong kind has been reported by then and gives an empty payload.
    IncomingMessage message = next(K);
    const auto* payload = model::incoming_if<K>(message);
    return payload != nullptr ? *payload : model::IncomingPayload<K>{};
  }
  // The assertions return from this helper only. A failed send fails the test, but the test body
  // still goes on to its next read.
  void send(const error::Result<std::vector<std::uint8_t>>& record) {
    ASSERT_TRUE(record) << record.error().message();
    ASSERT_TRUE(connection().send_record(*record));
  }
  native::client::NativeConnection& connection() { return *client_->connection; }

  const native::protocol::Zo2NativeProtocol protocol_ = native_test::generated_protocol();
  const bgs::DeploymentSettings settings_ = peers::test_settings();
  // Declared before the responder, because members are built in order of declaration and the
  // responder is constructed from the world.
  const peers::ServerWorld world_ = peers::default_world();
  peers::Responder responder_{world_};
  peers::Script script_;
  std::optional<native_test::LoopbackClient> client_;
  std::set<Route> received_;
};

TEST_F(Loopback, EveryRouteBothWaysThroughTheEncryptedStream) {
  // The peer has to exist first, since the client connects to its port.
  peers::ChatServerPeer peer(protocol_, settings_, peers::test_seed(), script_);
  client_ = native_test::connect_and_handshake(protocol_, peer.port(), settings_);
  ASSERT_TRUE(client_->handshake) << client_->handshake.error().message();
  const peers::ServerWorld& w = world_;

  // The handshake's regulator update may still be waiting.
  auto first = connection().next_record();
  ASSERT_TRUE(first) << first.error().message();
  received_.insert({*first->route.slot, first->route.command});
  // After slot 1, command 11 the toon list is still to come and is read here. Otherwise the record
  // just read must be the toon list itself. Either way it is out of the stream before the first
  // request goes out.
  if (first->route.slot == 1 && first->route.command == 11) {
    EXPECT_EQ(next_as<IncomingKind::ToonList>().displays, w.toons);
  } else {
    ASSERT_NE(model::incoming_if<IncomingKind::ToonList>(first->message), nullptr);
  }

  // Start: cache, toon selection, statistics.
  send(protocol_.cache_get_stream_items(1, "BNET", "CONF", "enUS", settings_));
  // The answer repeats the token of the request, so the world's items are copied and given the
  // token 1 before comparing.
  auto items = w.cache_items;
  items.token = 1;
  EXPECT_EQ(next_as<IncomingKind::CacheStreamItems>(), items);
  send(protocol_.toon_select(w.toons[0].name, w.toons[0].realm, settings_));
  EXPECT_EQ(next_as<IncomingKind::ToonSelected>(),
            (model::ToonSelected{w.toons[0].name, w.toons[0].realm, w.selected_handle}));
  send(protocol_.presence_statistics_subscribe(true));
  EXPECT_NE(model::incoming_if<IncomingKind::Reflected>(next(IncomingKind::Reflected)), nullptr);

  // Lists: the conference pages and the channel list.
  send(protocol_.chat_enum_conference_descriptions());
  // One request takes two reads: the first page has its final flag unset, and the second sets it
  // and ends the list.
  EXPECT_EQ(next_as<IncomingKind::ConferenceDescriptions>(), (model::ConferenceDescriptions{{{1033, 0, true}}, false}));
  EXPECT_EQ(next_as<IncomingKind::ConferenceDescriptions>(),
            (model::ConferenceDescriptions{{{1034, 1, false}, {1035, 2, true}}, true}));
  send(protocol_.chat_channel_list());
  EXPECT_EQ(next_as<IncomingKind::ChannelList>(), w.channels);

  // Joins of the three kinds, each answered with its token, the members'
  // presence and two member pages.
  send(protocol_.chat_join_public(1033, 11, "enUS"));
  send(protocol_.chat_join_club(9, 12));
  send(protocol_.chat_join_private("secret", 13));
  // The tokens 11, 12 and 13 tie each answer to its request, and the channel indexes 0, 1 and 2
  // are given out in the same order. Just the public join carries the conference id 1033.
  const model::ChatJoin joins[] = {
      {true, 0, 100, 2, 1033, {}, 11}, {true, 1, 100, 3, {}, {}, 12}, {true, 2, 100, 0, {}, {}, 13}};
  // All three requests went out before the first answer is read. Each join brings five records in
  // a fixed order, so 15 are read here.
  for (const model::ChatJoin& join : joins) {
    EXPECT_EQ(next_as<IncomingKind::ChatJoin>(), join);
    EXPECT_EQ(next_as<IncomingKind::PresenceFields>(), w.presence_fields);
    EXPECT_EQ(next_as<IncomingKind::PresenceUpdate>(), w.presence_update);
    const auto own = next_as<IncomingKind::ChatMembership>();
    EXPECT_EQ(own.channel_index, *join.channel_index);
    ASSERT_EQ(own.changes.size(), 1u);
    EXPECT_EQ(own.changes[0].display_name, w.toons[0].name);
    const auto others = next_as<IncomingKind::ChatMembership>();
    EXPECT_TRUE(others.end_of_initial);
    ASSERT_EQ(others.changes.size(), 2u);
    EXPECT_EQ(others.changes[0].display_name, "alice");
    EXPECT_EQ(others.changes[1].display_name, "bob");
  }

  // Lines: a channel message and whispers to every kind of target.
  send(protocol_.chat_message(0, "hello"));
  EXPECT_EQ(next_as<IncomingKind::ChatMessage>(), (model::ChatMessage{0, 100, "hello"}));
  const model::ToonFullName tassadar{1, 0x5332, 1, "Tassadar"};
  // One target of each kind. Their order matters, because the tags the server read are compared in
  // sequence at the end.
  const model::WhisperTarget targets[] = {model::WhisperTarget::Presence{8}, model::WhisperTarget::ToonName{tassadar},
                                          model::WhisperTarget::Account{5},
                                          model::WhisperTarget::ToonHandle{model::ToonHandle{1, 0x5332, 1, 4242}}};
  for (const model::WhisperTarget& target : targets) {
    send(protocol_.chat_whisper(target, "psst \xC3\xA9"));
    // The echo names the target if it was given by toon name; for the other three kinds it carries
    // the world's whisperer. A second record then brings an incoming whisper, so each send takes
    // two reads.
    const bool by_name = std::holds_alternative<model::WhisperTarget::ToonName>(target.value);
    EXPECT_EQ(next_as<IncomingKind::ChatWhisperEcho>(),
              (model::ChatWhisper{by_name ? tassadar : w.whisperer, "psst \xC3\xA9"}));
    EXPECT_EQ(next_as<IncomingKind::ChatWhisper>(), (model::ChatWhisper{w.whisperer, "psst \xC3\xA9"}));
  }

  // Friends and presence.
  send(protocol_.friend_toons(5));
  const auto toons = next_as<IncomingKind::FriendToons>();
  EXPECT_EQ(toons.entries, (std::vector<model::FriendToon>{w.friend_toons[0], w.friend_toons[1]}));
  EXPECT_TRUE(toons.complete);
  send(protocol_.resolve_toon_name(tassadar));
  EXPECT_EQ(next_as<IncomingKind::ToonNameResolved>(), (model::ToonNameResolved{tassadar, 0, w.resolved_handle}));
  // Asks for the handle that was just resolved. This one request brings three records: a reflected
  // one, the presence fields and the presence update.
  const std::vector<model::ToonHandle> wanted = {*w.resolved_handle};
  send(protocol_.temporary_presence(wanted));
  EXPECT_NE(model::incoming_if<IncomingKind::Reflected>(next(IncomingKind::Reflected)), nullptr);
  EXPECT_EQ(next_as<IncomingKind::PresenceFields>(), w.presence_fields);
  EXPECT_EQ(next_as<IncomingKind::PresenceUpdate>(), w.presence_update);

  const std::vector<std::uint8_t> path = {0x14};
  send(protocol_.profile_read(31, 99, 1, path));
  // The read is answered in two records, a start and then a block, and both repeat the 31 of the
  // request.
  EXPECT_EQ(next_as<IncomingKind::ProfileRead>(), (model::ProfileReadResponse{31, model::ProfileReadStart{1, 3}}));
  EXPECT_EQ(next_as<IncomingKind::ProfileRead>(),
            (model::ProfileReadResponse{31, model::ProfileReadBlock{w.profile_block}}));

  // Clubs: the toon's clubs, a search, information on its results, and an
  // answer to an invitation, which the server only notes.
  send(protocol_.club_subscribe(0, w.selected_handle));
  std::vector<model::ClubSummary> own_clubs;
  for (const auto& entry : w.toon_clubs) own_clubs.push_back(entry.summary);
  EXPECT_EQ(next_as<IncomingKind::ClubSummaries>(), own_clubs);
  send(protocol_.club_search_request(0, "Ko"));
  EXPECT_EQ(next_as<IncomingKind::ClubSearch>(), (std::vector<std::uint32_t>{9, 11}));
  // The ids are asked in the reverse of the search's order. The answer must follow the request, so
  // known_clubs[2] comes before known_clubs[0].
  const std::vector<std::uint32_t> asked = {11, 9};
  send(protocol_.club_info_request(0, asked));
  EXPECT_EQ(next_as<IncomingKind::ClubInfo>(), (std::vector<model::ClubSummary>{w.known_clubs[2], w.known_clubs[0]}));
  // No record comes back, so nothing is read here. It is still the fourth request of the clubs
  // step, and its contents are checked at the end among the requests the server noted.
  send(protocol_.club_invite_answer(w.invitation.program, w.invitation.club_id, 1));

  // Upkeep: the ping goes unanswered, each maintenance frame is answered.
  send(protocol_.ping(1700000000000000));
  // One call gives two frames, and both are sent before a reply is read. The replies then come
  // with correlation 5 and 4, in that order.
  auto maintenance = protocol_.transport_control_maintenance(5);
  ASSERT_TRUE(maintenance);
  send(maintenance->first);
  send(maintenance->second);
  EXPECT_EQ(next_as<IncomingKind::MessageFrame>().trace_summary(),
            "frame_type=129 route=? command=? correlation=5 reply=true payload=[01]");
  EXPECT_EQ(next_as<IncomingKind::MessageFrame>().trace_summary(),
            "frame_type=129 route=? command=? correlation=4 reply=true payload=[01]");

  send(protocol_.chat_leave(1));
  // Channel 1 is the one the club join received. The change names member 100, and its remaining
  // fields stay empty.
  const auto left = next_as<IncomingKind::ChatMembership>();
  EXPECT_EQ(left.channel_index, 1);
  EXPECT_EQ(left.changes, (std::vector<model::MembershipChange>{{model::MembershipKind::Leave, 100, {}, {}, {}, 0}}));

  // Everything the server pushes, twice: straddling and split. The 38-byte
  // record of (13, 50) is skipped by the stream and never shows.
  const std::map<std::string, IncomingKind> kinds = {
      {"friends", IncomingKind::Friends},
      {"account-blocks", IncomingKind::AccountBlocks},
      {"toon-blocks", IncomingKind::StartupSummary},
      {"game-site-info", IncomingKind::StartupSummary},
      {"current-season", IncomingKind::StartupSummary},
      {"current-season-error", IncomingKind::StartupSummary},
      {"welcome", IncomingKind::StartupSummary},
      {"club-settings", IncomingKind::StartupSummary},
      {"settings-available", IncomingKind::StartupSummary},
      {"initial-notifies-complete", IncomingKind::Reflected},
      {"server-version", IncomingKind::Reflected},
      {"regulator-update", IncomingKind::Reflected},
      {"statistics-update", IncomingKind::Reflected},
      {"address-query", IncomingKind::ProfileAddressQuery},
      {"member-clan-tags", IncomingKind::MemberClanTag},
      {"club-invitation", IncomingKind::ClubInviteAction},
      {"whisper", IncomingKind::ChatWhisper},
      {"logon-response", IncomingKind::Reflected},
      {"resume-response", IncomingKind::Reflected},
      {"proof-request", IncomingKind::Reflected},
      {"configuration", IncomingKind::Reflected},
      {"boom", IncomingKind::Reflected},
  };
  // The two rounds match the script's pushed and pushed-again steps, which send the same names in
  // the same order.
  for (int round = 0; round < 2; ++round) {
    for (const std::string& name : pushed()) {
      // Waiting for this record would take the one after it instead and put every later comparison
      // off by one.
      if (name == "unmapped-club-record") continue;
      // A lookup with at() throws for a name missing from the map. This check comes first and
      // reports a newly pushed record by its name.
      ASSERT_TRUE(kinds.count(name)) << name;
      IncomingMessage message = next(kinds.at(name));
      if (name == "friends") {
        EXPECT_EQ(model::incoming_if<IncomingKind::Friends>(message)->updates.size(), w.friends.size());
      } else if (name == "club-invitation") {
        EXPECT_EQ(*model::incoming_if<IncomingKind::ClubInviteAction>(message), w.invitation);
      } else if (name == "member-clan-tags") {
        EXPECT_EQ(*model::incoming_if<IncomingKind::MemberClanTag>(message), w.clan_tag);
      }
    }
  }
  // Leftover bytes would mean that a record was taken with the wrong length.
  EXPECT_EQ(connection().buffered_bytes(), 0u);
  // Finishing the peer also brings out errors from the server's side. It comes before the noted
  // requests are read, once the script has run to its end.
  auto finished = peer.finish();
  ASSERT_TRUE(finished) << finished.error().message();

  // Every incoming route of the table arrived.
  std::set<Route> table;
  for (const auto& row : native::protocol::incoming_route_table()) table.insert({row.slot, row.command});
  // The sets must be equal, so a table route that did not arrive fails here, and so does a
  // received route that the table does not list.
  EXPECT_EQ(received_, table);

  // The server read every request route with its own readers.
  const auto requests = responder_.requests();
  std::set<Route> sent;
  // A set drops repeats, so the four whispers count as one route.
  for (const auto& request : requests) sent.insert({request.slot, request.command});
  std::set<Route> expected;
  for (const auto& row : peers::responder_table()) expected.insert({row.slot, row.command});
  EXPECT_EQ(sent, expected);
  std::vector<std::uint8_t> whisper_tags;
  for (const auto& request : requests) {
    // The tags go into a vector, which keeps repeats and arrival order. Each then lines up with
    // its target: Presence 0, ToonName 1, Account 3 and ToonHandle 5.
    if (request.whisper) whisper_tags.push_back(request.whisper->tag);
    if (request.invite_answer) {
      EXPECT_EQ(request.invite_answer->action, 1);
      EXPECT_EQ(request.invite_answer->club_id, w.invitation.club_id);
      EXPECT_EQ(request.invite_answer->program, w.invitation.program);
    }
    if (request.subscription) {
      EXPECT_EQ(request.subscription->id, w.selected_handle.id);
    }
  }
  EXPECT_EQ(whisper_tags, (std::vector<std::uint8_t>{0, 1, 3, 5}));
}

// A club record cut in two by the transport: the stream keeps the first
// part and waits (the read times out as "would block"), then decodes the
// whole record once the rest has arrived.
class SplitClubRecords : public native_test::SocketPairStream {
 protected:
  // Writes the record in two parts cut at `cut` and takes it whole.
  IncomingMessage take_split(const std::vector<std::uint8_t>& record, std::size_t cut) {
    // The cut must be smaller than the record, or the first read would already succeed.
    write_server(std::span(record).first(cut));
    auto waiting = connection_->next_record();
    EXPECT_FALSE(waiting);
    if (!waiting) {
      EXPECT_NE(waiting.error().io_failure(), nullptr) << "cut at " << cut << ": " << waiting.error().message();
      if (const auto* io = waiting.error().io_failure()) {
        // The decoder's shortage must not reach the caller. The stream goes back to the socket for
        // more bytes, and the error seen here is the socket's own.
        EXPECT_EQ(io->os_error, EAGAIN);
      }
    }
    // The first part must still be buffered, since the second write brings just the remaining
    // bytes and the record is decoded from both together.
    EXPECT_EQ(connection_->buffered_bytes(), cut);
    write_server(std::span(record).subspan(cut));
    auto whole = connection_->next_record();
    EXPECT_TRUE(whole) << "cut at " << cut << ": " << whole.error().message();
    EXPECT_EQ(connection_->buffered_bytes(), 0u);
    return whole ? std::move(whole->message) : IncomingMessage{};
  }
};

TEST_F(SplitClubRecords, AnInvitationInTwoReadsWaitsForItsLastByte) {
  auto invitation = peers::records::club_invite(protocol_, {7, 1});
  ASSERT_TRUE(invitation);
  // The record has 26 bytes, so 25 leaves out the last one and 13 cuts it in half. Both rounds
  // share one connection, and bytes left over from the first would spoil the second.
  for (std::size_t cut : {25u, 13u}) {
    const IncomingMessage message = take_split(*invitation, cut);
    const auto* invite = model::incoming_if<IncomingKind::ClubInviteAction>(message);
    ASSERT_NE(invite, nullptr) << model::debug_text(message);
    EXPECT_EQ(*invite, (model::ClubInviteAction{7, 1}));
  }
}

TEST_F(SplitClubRecords, ClubListsInTwoReadsArriveWhole) {
  std::vector<peers::records::ClubEntry> clubs;
  std::vector<model::ClubSummary> summaries;
  for (std::uint32_t id = 1; id <= 3; ++id) {
    // The wire entry is made from the summary just stored, so the sent and expected lists cannot
    // drift apart. Club 2 is private and stands between two that are not.
    summaries.push_back({id, "club " + std::to_string(id), 1, 2, id == 2});
    clubs.push_back(peers::records::club_entry(summaries.back()));
  }
  auto toon = peers::records::toon_clubs(protocol_, clubs);
  auto info = peers::records::club_info(protocol_, clubs);
  ASSERT_TRUE(toon && info);
  // Cut inside the first entry's name, at the last byte, and just after
  // the list's count.
  for (std::size_t cut : {std::size_t{9}, toon->size() - 1, std::size_t{7}}) {
    const IncomingMessage message = take_split(*toon, cut);
    const auto* list = model::incoming_if<IncomingKind::ClubSummaries>(message);
    ASSERT_NE(list, nullptr) << model::debug_text(message);
    EXPECT_EQ(*list, summaries);
  }
  // Nine bytes reach bit 72, which is 20 bits past the start of the first entry at bit 52. The
  // other cut leaves out one byte, when every club's name has already arrived.
  for (std::size_t cut : {std::size_t{9}, info->size() - 1}) {
    const IncomingMessage message = take_split(*info, cut);
    const auto* list = model::incoming_if<IncomingKind::ClubInfo>(message);
    ASSERT_NE(list, nullptr) << model::debug_text(message);
    EXPECT_EQ(*list, summaries);
  }
}

}  // namespace
