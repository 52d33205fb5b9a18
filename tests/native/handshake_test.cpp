// The handshake over loopback against the fake chat server: the good path
// reaches protection on both sides and exchanges encrypted records; each
// failure variant of the server ends with its own error.

#include <chrono>

#include <gtest/gtest.h>

#include "chat_server_peer.hpp"
#include "error/try.hpp"
#include "handshake_script.hpp"
#include "loopback_client.hpp"
#include "native/client/handshake.hpp"
#include "native/client/native_connection.hpp"
#include "peer_keys.hpp"
#include "test_schema.hpp"

namespace {

using namespace std::chrono_literals;
using bsn::BsnValue;
using native::client::NativeConnection;
using peers::HandshakeFault;

// A scripted ChatServerPeer plays the server while the client connects, performs the handshake and
// then reads and writes records. The peer receives its complete script up front, so the client's
// calls must follow the order of the steps: read the early record, send the ping, read the late
// record. For the failure cases the script is built with a fault, and the client must report one
// exact error and leave protected receiving off. The last test changes the client's settings
// instead and leaves the server's script intact.
TEST(Handshake, ReachesProtectionAndExchangesEncryptedRecords) {
  const auto protocol = native_test::generated_protocol();
  const auto settings = peers::test_settings();
  auto script = peers::handshake_script();
  // Sent right behind the resume response, before the client has switched:
  // the client may already hold these bytes when protection comes on.
  script.insert_after("resume-response", "early-record", [](peers::PeerSession& s) {
    native::protocol::FieldList fields;
    fields.emplace_back("m_version", BsnValue::integer(97364));
    return s.send(1, 3, "Battlenet::Client::Connection::ServerVersion", std::move(fields));
  });
  script.then("expect-ping", [](peers::PeerSession& s) -> error::Result<void> {
    // expect() takes slot 1 then command 10, the reverse of encode_request below. The time must
    // equal the 1234567 the client sends.
    auto ping = TRY(s.expect(1, 10, "Battlenet::Client::Connection::Ping"));
    const auto* time = ping.value.as_struct()->get("m_timeData");
    if (time == nullptr || *time->value.as_integer() != 1234567) {
      // A failed step shows on the test's side through peer.finish(), not in the client's calls.
      return error::fail(error::Error::transport("ping carries the wrong time"));
    }
    return {};
  });
  // Comes behind expect-ping, so the client has to send its ping before it can read this record.
  script.then("late-record", [](peers::PeerSession& s) {
    native::protocol::FieldList fields;
    fields.emplace_back("m_threshold", BsnValue::integer(7));
    fields.emplace_back("m_rate", BsnValue::integer(9));
    return s.send(1, 11, "Battlenet::Client::Connection::RegulatorUpdate", std::move(fields));
  });
  // The script is moved into the peer, so steps must be added before this line.
  peers::ChatServerPeer peer(protocol, settings, peers::test_seed(), std::move(script));

  auto client = native_test::connect_and_handshake(protocol, peer.port(), settings);
  ASSERT_TRUE(client.handshake) << client.handshake.error().message();
  auto& connection = *client.connection;
  EXPECT_TRUE(connection.protected_receive());
  EXPECT_TRUE(connection.protected_send());
  EXPECT_TRUE(connection.established());

  // Must return the record sent right behind the resume response. Bytes buffered before the switch
  // to protection have to be decrypted then; dropping them or reading them as plain would lose
  // this record.
  auto early = connection.next_record();
  ASSERT_TRUE(early) << early.error().message();
  EXPECT_EQ(early->route.slot, 1);
  EXPECT_EQ(early->route.command, 3);
  // Route 1, 3 has no decoder of its own, so the message holds Reflected; std::get would throw on
  // another payload.
  const auto& version = std::get<native::model::Reflected>(early->message).value;
  EXPECT_EQ(*version.as_struct()->get("m_version")->value.as_integer(), 97364);

  native::protocol::FieldList fields;
  fields.emplace_back("m_timeData", BsnValue::integer(1234567));
  auto ping_value = protocol.struct_value(protocol.types().ping, std::move(fields));
  ASSERT_TRUE(ping_value);
  auto ping = protocol.encode_request(10, 1, protocol.types().ping, *ping_value);
  ASSERT_TRUE(ping);
  // Taken before sending, so that encryption done on the caller's buffer would show as a
  // difference.
  const auto sent_copy = *ping;
  ASSERT_TRUE(connection.send_record(*ping));
  EXPECT_EQ(*ping, sent_copy) << "the caller's bytes are never encrypted in place";

  auto late = connection.next_record();
  ASSERT_TRUE(late) << late.error().message();
  EXPECT_EQ(late->route.command, 11);
  EXPECT_EQ(late->length, 10u);

  // The message operand is evaluated only on failure, so finish() is called a second time just
  // then and must give its result again.
  EXPECT_TRUE(peer.finish()) << peer.finish().error().message();
}

// The fault selects how the server's script deviates; the whole error is compared, so a changed
// message fails the case too.
struct FaultCase {
  const char* name;
  HandshakeFault fault;
  error::Error expected;
  // Test listings show the case's name, not its bytes.
  friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class HandshakeFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(HandshakeFaults, EndWithTheirError) {
  const auto protocol = native_test::generated_protocol();
  const auto settings = peers::test_settings();
  peers::ChatServerPeer peer(protocol, settings, peers::test_seed(), peers::handshake_script(GetParam().fault));
  auto client = native_test::connect_and_handshake(protocol, peer.port(), settings);
  ASSERT_FALSE(client.handshake);
  EXPECT_EQ(client.handshake.error(), GetParam().expected) << client.handshake.error().message();
  // Holds for a late fault such as ResumeRejected as well: a handshake that ends in an error must
  // not leave protection switched on for receiving.
  EXPECT_FALSE(client.connection->protected_receive());
  client.connection.reset();  // the peer sees the close and ends its script
  (void)peer.finish();
}

// Slot 0, command 18 is a route the protocol knows, so UnexpectedRoute tests the handshake's own
// order and not the route table. The name function gives each test its suffix, for which gtest
// needs unique names of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Variants, HandshakeFaults,
    ::testing::Values(
        FaultCase{"Rejection", HandshakeFault::Rejection, error::Error::native_rejected(5)},
        FaultCase{"UnexpectedRoute", HandshakeFault::UnexpectedRoute,
                  error::Error::native_protocol("unexpected native record route slot=Some(0) command=18")},
        FaultCase{"BadSignature", HandshakeFault::BadSignature,
                  error::Error::native_protocol("native server thumbprint proof failed")},
        FaultCase{"WrongServerProof", HandshakeFault::WrongServerProof,
                  error::Error::native_protocol("native server session proof failed")},
        FaultCase{"ResumeRejected", HandshakeFault::ResumeRejected, error::Error::resume_rejected(-2, 30)},
        FaultCase{"EarlyClose", HandshakeFault::EarlyClose,
                  error::Error::io(error::IoFailure{"native Battle.net connection closed", std::nullopt})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Handshake, ThumbprintFromAnotherKeyIsRefused) {
  const auto protocol = native_test::generated_protocol();
  auto client_settings = peers::test_settings();
  // Flips one bit in the client's copy only; the peer below gets fresh settings. The result is the
  // same error as for BadSignature, since the proof does not verify in either case.
  client_settings.thumbprint_modulus[0] ^= 0x02;  // not the key the peer signs with
  peers::ChatServerPeer peer(protocol, peers::test_settings(), peers::test_seed(), peers::handshake_script());
  auto client = native_test::connect_and_handshake(protocol, peer.port(), client_settings);
  ASSERT_FALSE(client.handshake);
  EXPECT_EQ(client.handshake.error(), error::Error::native_protocol("native server thumbprint proof failed"));
  client.connection.reset();
  (void)peer.finish();
}

}  // namespace
