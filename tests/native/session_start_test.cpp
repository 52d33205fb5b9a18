// A session's start over loopback against the fake chat server, through the
// encrypted record stream: every record of the start-up, toon, cache,
// presence and profile services arrives decoded, and the server reads the
// client's requests with its own readers.

#include <gtest/gtest.h>

#include "chat_server_peer.hpp"
#include "handshake_script.hpp"
#include "loopback_client.hpp"
#include "native/presence/presence_directory.hpp"
#include "peer_keys.hpp"
#include "session_script.hpp"
#include "test_schema.hpp"

namespace {

using native::model::IncomingKind;
using native::model::StartupSummary;
namespace model = native::model;

// Plays one whole session between the client connection and a scripted peer. The test sends a
// request, takes the next record, checks its kind and compares its content with the values the
// peer's script is built from. The order is fixed on both sides: a request moved or left out here
// no longer matches the script. At the end the client's buffer must be empty and the peer must
// report success.
TEST(SessionStart, EveryRecordArrivesDecoded) {
  const auto protocol = native_test::generated_protocol();
  const auto settings = peers::test_settings();
  const auto& content = peers::session_content();
  peers::ChatServerPeer peer(protocol, settings, peers::test_seed(), peers::session_script());
  auto client = native_test::connect_and_handshake(protocol, peer.port(), settings);
  ASSERT_TRUE(client.handshake) << client.handshake.error().message();
  auto& connection = *client.connection;

  // The regulator update the handshake leaves behind comes first.
  auto next = [&](IncomingKind expected) -> model::IncomingMessage {
    // Loops only to pass over records of slot 1 command 11, wherever they turn up; the first other
    // record is checked against the expected kind and returned, even if the kind is wrong.
    while (true) {
      auto record = connection.next_record();
      EXPECT_TRUE(record) << record.error().message();
      // ASSERT macros need a function that returns void, so this lambda reports with EXPECT and
      // returns a default message by hand.
      if (!record) return {};
      if (record->route.slot == 1 && record->route.command == 11) continue;
      EXPECT_EQ(model::incoming_kind(record->message), expected)
          << model::debug_text(record->message) << " instead of " << model::incoming_kind_name(expected);
      return std::move(record->message);
    }
  };
  // Takes the encoder's Result directly, so a request that cannot be encoded is reported here. A
  // failed ASSERT leaves only the lambda, not the test.
  auto send = [&](const error::Result<std::vector<std::uint8_t>>& record) {
    ASSERT_TRUE(record) << record.error().message();
    ASSERT_TRUE(connection.send_record(*record));
  };

  const auto toons = next(IncomingKind::ToonList);
  ASSERT_EQ(model::incoming_if<IncomingKind::ToonList>(toons)->displays, content.toons);

  send(protocol.cache_get_stream_items(1, "BNET", "CONF", "enUS", settings));
  EXPECT_EQ(*model::incoming_if<IncomingKind::CacheStreamItems>(next(IncomingKind::CacheStreamItems)),
            content.cache_items);

  const auto& first = content.toons.front();
  send(protocol.toon_select(first.name, first.realm, settings));
  EXPECT_EQ(*model::incoming_if<IncomingKind::ToonSelected>(next(IncomingKind::ToonSelected)),
            (model::ToonSelected{first.name, first.realm, content.selected_handle}));

  send(protocol.presence_statistics_subscribe(true));
  // Listed in the order they arrive, since each call of next takes exactly one record. A missing
  // flag is nullopt, which is a different value from false.
  const std::vector<StartupSummary> summaries = {
      {"game-site-info", 2, std::nullopt}, {"toon-blocks", 0, true},
      {"current-season", 6, true},         {"current-season-error", 7, std::nullopt},
      {"toon-welcome", 5, std::nullopt},   {"profile-settings", 1, std::nullopt}};
  for (const StartupSummary& summary : summaries) {
    EXPECT_EQ(*model::incoming_if<IncomingKind::StartupSummary>(next(IncomingKind::StartupSummary)), summary);
  }
  EXPECT_NE(model::incoming_if<IncomingKind::Reflected>(next(IncomingKind::Reflected)), nullptr);

  // Three records go out before one is read: the ping, then the two maintenance records in their
  // given order. The next record to arrive must be the message frame.
  send(protocol.ping(1700000000000000));
  auto maintenance = protocol.transport_control_maintenance(0);
  ASSERT_TRUE(maintenance);
  send(maintenance->first);
  send(maintenance->second);
  const auto frame = next(IncomingKind::MessageFrame);
  EXPECT_EQ(model::incoming_if<IncomingKind::MessageFrame>(frame)->trace_summary(),
            "frame_type=129 route=? command=? correlation=0 reply=true payload=[01]");

  const std::vector<model::ToonHandle> wanted = {content.resolved_handle};
  send(protocol.temporary_presence(wanted));
  EXPECT_NE(model::incoming_if<IncomingKind::Reflected>(next(IncomingKind::Reflected)), nullptr);
  // The directory has to be told the announced fields before it can be given an update, which
  // matches the order in which the two records arrive.
  native::presence::PresenceDirectory directory;
  directory.announce(*model::incoming_if<IncomingKind::PresenceFields>(next(IncomingKind::PresenceFields)));
  // Kept in a variable because it is used twice, once for the comparison and once to feed the
  // directory.
  const auto update = next(IncomingKind::PresenceUpdate);
  EXPECT_EQ(*model::incoming_if<IncomingKind::PresenceUpdate>(update), content.presence_update);
  auto identity = directory.apply(*model::incoming_if<IncomingKind::PresenceUpdate>(update));
  ASSERT_TRUE(identity) << identity.error().message();
  EXPECT_EQ(identity->account, 1000u);
  EXPECT_EQ(identity->clan_tag, "XY");
  EXPECT_EQ(directory.accounts().at(1000), 7u);

  send(protocol.resolve_toon_name(content.resolved_name));
  EXPECT_EQ(*model::incoming_if<IncomingKind::ToonNameResolved>(next(IncomingKind::ToonNameResolved)),
            (model::ToonNameResolved{content.resolved_name, 0, content.resolved_handle}));

  // One read request is answered by two records, first the start and then a block, both carrying
  // the id of the request.
  const std::vector<std::uint8_t> path = {0x14};
  send(protocol.profile_read(content.profile_request_id, 99, 1, path));
  EXPECT_EQ(*model::incoming_if<IncomingKind::ProfileRead>(next(IncomingKind::ProfileRead)),
            (model::ProfileReadResponse{content.profile_request_id, model::ProfileReadStart{1, 3}}));
  EXPECT_EQ(*model::incoming_if<IncomingKind::ProfileRead>(next(IncomingKind::ProfileRead)),
            (model::ProfileReadResponse{content.profile_request_id, model::ProfileReadBlock{content.profile_block}}));

  EXPECT_EQ(*model::incoming_if<IncomingKind::ProfileAddressQuery>(next(IncomingKind::ProfileAddressQuery)),
            content.address_query);
  // Nothing may be left over after the last expected record; stray bytes would mean the peer sent
  // more than the test has read.
  EXPECT_EQ(connection.buffered_bytes(), 0u);
  auto finished = peer.finish();
  EXPECT_TRUE(finished) << finished.error().message();
}

}  // namespace
