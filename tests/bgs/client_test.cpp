// The RPC client against a scripted frame pipe: establish, tokens, echo
// replies, the awaited-response rules, status texts and close.

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <limits>

#include "bgs/client/bgs_client.hpp"
#include "bgs/client/status.hpp"
#include "bgs/protocol/codec.hpp"
#include "client_access.hpp"
#include "connection.pb.h"
#include "hex.hpp"
#include "scripted_pipe.hpp"
#include "to_proto.hpp"

namespace {

using namespace bgs_test;
namespace bp = bgs::protocol;
using bgs::client::BgsClient;
using error::ErrorKind;

// The error texts below print this hash in decimal, as 1898188341.
constexpr std::uint32_t kLogonCallbacks = 0x71240E35;

std::string connect_response_body() {
  pb::ConnectResponse r;
  r.mutable_server_id()->set_label(12);
  r.mutable_server_id()->set_epoch(1700000000);
  r.set_server_time(1700000000123);
  r.set_use_bindless_rpc(true);
  return r.SerializeAsString();
}

struct ClientFixture : ::testing::Test {
  // The test and the pipe share the script, so it can still be read after the client is gone. It
  // must be declared before the client, whose initializer uses it, because members are initialised
  // in the order of declaration.
  std::shared_ptr<PipeScript> script = std::make_shared<PipeScript>();
  // Optional, so that a test can destroy the client with reset() and then look at what its
  // destructor did.
  std::optional<BgsClient> client{std::in_place, std::make_unique<ScriptedPipe>(script)};

  // Brings the client to the established state. The response is queued before the call, as the
  // scripted pipe has no other side that could answer later. A failed ASSERT leaves only this
  // helper; the test that called it goes on.
  void establish() {
    script->response(0, connect_response_body());
    auto r = client->establish();
    ASSERT_TRUE(r) << r.error();
    // Drops the Connect frame, so that index 0 in a test is the first frame sent after
    // establishing.
    script->sent.clear();
  }
  // at() throws when too few frames were sent, which fails the test instead of reading past the
  // end.
  std::string sent_hex(std::size_t i) const { return to_hex(script->sent.at(i)); }
};

TEST_F(ClientFixture, EstablishSendsConnectAndReadsItsResponse) {
  script->response(0, connect_response_body());
  auto r = client->establish();
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(client->established());
  EXPECT_EQ(r->server_id, (bp::ProcessId{12, 1700000000}));
  EXPECT_EQ(r->server_time, 1700000000123u);
  ASSERT_EQ(script->sent.size(), 1u);
  // 00 0B is the header length, 11, with the high byte first. The header holds service id 0,
  // method 1, token 0 and the service hash 0x65446991, low byte first after its tag 5D. The last
  // two bytes, 18 01, are the body.
  EXPECT_EQ(sent_hex(0), "00 0B 08 00 10 01 18 00 5D 91 69 44 65 18 01");

  // Connect used token 0 and left the counter alone.
  auto token = client->next_request_token();
  // Had Connect drawn its token from the counter, this would give 2 and not 1.
  ASSERT_TRUE(token);
  EXPECT_EQ(*token, 1u);
  EXPECT_EQ(*client->next_request_token(), 2u);
}

TEST_F(ClientFixture, EstablishFailures) {
  struct Case {
    const char* what;
    std::function<void(PipeScript&)> server;
    ErrorKind kind;
    const char* text;
  };
  // Answers Connect with a status and one nested error. The token is not set here and keeps the
  // header's default. Of the nested error, the text shows status, service and method but not the
  // object address.
  bp::Header denied;
  denied.service_id = 254;
  denied.status = 3;
  denied.error.push_back({{{1, 1}, std::nullopt}, 3, 0x65446991, 1});
  // The first frame decides: an echo request, another token or a callback ends establish at once.
  // A callback fails even with token 0, as it is a request and not a response. In the undecodable
  // body, 0A 02 opens a server_id of two bytes, and its 0D marks label as a 32-bit value where a
  // varint is expected.
  const Case cases[] = {
      {"an echo request before the response",
       [](PipeScript& s) {
         s.echo(5);
         // The proper token follows directly, yet the row must fail, which shows that establish
         // does not read on past the echo.
         s.response(0);
       },
       ErrorKind::ServerRejected, "server rejected the request: server did not answer ConnectionService.Connect"},
      {"a response with another token", [](PipeScript& s) { s.response(1, connect_response_body()); },
       ErrorKind::ServerRejected, "server rejected the request: server did not answer ConnectionService.Connect"},
      {"a callback with token 0", [](PipeScript& s) { s.request(kLogonCallbacks, 5, 0); }, ErrorKind::ServerRejected,
       "server rejected the request: server did not answer ConnectionService.Connect"},
      {"a denied Connect", [denied](PipeScript& s) { s.push(denied); }, ErrorKind::ServerRejected,
       "server rejected the request: ConnectionService.Connect failed: DENIED (3); nested errors: "
       "status=3 service=0x65446991 method=1"},
      {"a body that does not decode", [](PipeScript& s) { s.response(0, "\x0A\x02\x0D\x01"); }, ErrorKind::Decode,
       "failed to decode Protobuf message: ProcessId.label: ConnectResponse.server_id: invalid wire type: expected "
       "varint, found 32-bit"},
      {"a transport failure",
       [](PipeScript& s) { s.push_error(error::Error::transport("BGS websocket received a close frame")); },
       ErrorKind::Transport, "transport error: BGS websocket received a close frame"},
  };
  for (const auto& c : cases) {
    auto s = std::make_shared<PipeScript>();
    c.server(*s);
    {
      // The inner block destroys this client before close_calls is read below. The test keeps its
      // own pointer to the script, so the counter outlives the client.
      BgsClient fresh(std::make_unique<ScriptedPipe>(s));
      auto r = fresh.establish();
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error().kind(), c.kind) << c.what;
      EXPECT_EQ(r.error().message(), c.text) << c.what;
      EXPECT_FALSE(fresh.established()) << c.what;
      EXPECT_EQ(s->sent.size(), 1u) << c.what << ": the echo is not answered";
    }
    EXPECT_EQ(s->close_calls, 0) << c.what << ": releasing an unestablished client sends nothing";
  }
}

TEST_F(ClientFixture, TokensStopBeforeTheLargestU32) {
  // Puts the counter one below the largest 32-bit value, 4294967295. The value set here is still
  // handed out, the largest one is not.
  bgs::client::BgsClientTestAccess::set_next_token(*client, 4294967294u);
  auto last = client->next_request_token();
  ASSERT_TRUE(last);
  EXPECT_EQ(*last, 4294967294u);
  // Asks twice, because exhaustion has to last. A counter that wrapped after the first refusal
  // would hand out 0, the token used by Connect, and then tokens already given.
  for (int i = 0; i < 2; ++i) {
    auto none = client->next_request_token();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "bgs protocol error: BGS request token exhausted");
  }
}

TEST_F(ClientFixture, EchoRequestsAreAnsweredWhileWaiting) {
  establish();
  pb::EchoRequest with_both;
  with_both.set_time(0x0102030405060708);
  with_both.set_payload("hi");
  // This field and forward are set only to show that the reply leaves them out; it repeats time
  // and payload alone.
  with_both.set_network_only(true);
  with_both.mutable_forward()->set_label(1);
  with_both.mutable_forward()->set_epoch(1);
  pb::EchoRequest time_zero;
  // Zero is set on purpose: the reply must carry a time that is present and zero, unlike the reply
  // to the empty echo, which has no time.
  time_zero.set_time(0);
  script->echo(7, with_both.SerializeAsString());
  // Token 300 needs two varint bytes, AC 02: 0x2C is 44, plus 2 times 128. This makes the header
  // of its reply 8 bytes long instead of 7.
  script->echo(300, time_zero.SerializeAsString());
  script->echo(8);  // empty body: an echo with no fields
  script->response(1, "body");

  // call only waits for the answer to a token that the test names; it sends no request itself. The
  // three echoes are answered on the way, so the three frames counted below are all replies.
  auto frame = client->call(1, "GameUtilities.ProcessClientRequest");
  ASSERT_TRUE(frame) << frame.error();
  EXPECT_EQ(as_string(frame->body), "body");

  ASSERT_EQ(script->sent.size(), 3u);
  // A header of 7 bytes with service id 254 (FE 01), which marks a response, the echo's token 7
  // and status 0. The body is the time in eight bytes, low byte first, and the payload "hi".
  EXPECT_EQ(sent_hex(0), "00 07 08 FE 01 18 07 30 00 09 08 07 06 05 04 03 02 01 12 02 68 69");
  EXPECT_EQ(sent_hex(1), "00 08 08 FE 01 18 AC 02 30 00 09 00 00 00 00 00 00 00 00");
  EXPECT_EQ(sent_hex(2), "00 07 08 FE 01 18 08 30 00");

  // libprotobuf reads the first reply's body back as the echoed values.
  const auto& reply = script->sent[0];
  pb::EchoResponse parsed;
  // The body starts after the two length bytes and the header. Reading only the second length byte
  // is enough while the header is shorter than 256 bytes; here it is 7, so the body starts at
  // offset 9.
  ASSERT_TRUE(parsed.ParseFromArray(reply.data() + 2 + reply[1], int(reply.size() - 2 - reply[1])));
  EXPECT_EQ(parsed.time(), 0x0102030405060708u);
  EXPECT_EQ(parsed.payload(), "hi");
}

TEST_F(ClientFixture, AnEchoThatDoesNotDecodeEndsTheWait) {
  establish();
  // 08 is field 1 as a varint, while time is a fixed 64-bit field with tag 09. The error goes to
  // the caller and no reply is sent.
  script->echo(7, "\x08\x01");  // time as a varint
  auto r = client->receive_application_frame();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "failed to decode Protobuf message: EchoRequest.time: invalid wire type: expected 64-bit, found varint");
  EXPECT_TRUE(script->sent.empty());
}

TEST_F(ClientFixture, OnlyTrueEchoRequestsAreAnswered) {
  establish();
  // A response carrying the echo's service and method is a response.
  bp::Header echo_like_response;
  // Service id 254 makes this a response. It is taken as the answer to token 1, although its hash
  // and method are those of an echo request.
  echo_like_response.service_id = 254;
  echo_like_response.token = 1;
  echo_like_response.service_hash = bgs::client::kConnectionService;
  echo_like_response.method_id = 3;
  script->push(echo_like_response);
  auto frame = client->call(1, "AuthenticationService.GenerateWebCredentials");
  ASSERT_TRUE(frame) << frame.error();
  EXPECT_TRUE(script->sent.empty());

  struct Case {
    std::optional<std::uint32_t> hash;
    std::optional<std::uint32_t> method;
    const char* text;
  };
  // An echo needs both the hash and method 3. With either one missing or different, the frame
  // counts as a callback and ends the call.
  const Case cases[] = {
      {bgs::client::kConnectionService, std::nullopt,
       "server rejected the request: unexpected callback during L: service=Some(1698982289) method=None"},
      {std::nullopt, 3, "server rejected the request: unexpected callback during L: service=None method=Some(3)"},
      {bgs::client::kConnectionService, 7,
       "server rejected the request: unexpected callback during L: service=Some(1698982289) method=Some(7)"},
  };
  for (const auto& c : cases) {
    // The token equals the one awaited below, so the frame is refused for being a request and not
    // for its token.
    script->request(c.hash, c.method, 2);
    auto r = client->call(2, "L");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.text);
  }
  EXPECT_TRUE(script->sent.empty());
}

TEST_F(ClientFixture, AwaitedResponseRules) {
  establish();
  struct Case {
    const char* what;
    std::function<void(PipeScript&)> server;
    const char* text;  // nullptr: the call succeeds
  };
  auto with_errors = [](std::uint32_t status, std::vector<bp::ErrorInfo> errors) {
    // Captures by copy, because the returned function runs after with_errors has returned and its
    // parameters are gone.
    return [=](PipeScript& s) {
      bp::Header h;
      h.service_id = 254;
      h.token = 4;
      h.status = status;
      h.error = errors;
      s.push(h);
    };
  };
  // An absent status and status 0 both mean success, even with nested errors attached. A status
  // without a name is shown as UNKNOWN with its number. Nested errors print the service in hex
  // with eight digits, so 0x0DECFC01 keeps its leading zero, while a callback's service is printed
  // in decimal.
  const Case cases[] = {
      {"status absent", [](PipeScript& s) { s.response(4); }, nullptr},
      {"status 0", [](PipeScript& s) { s.response(4, {}, 0); }, nullptr},
      {"a callback", [](PipeScript& s) { s.request(kLogonCallbacks, 10, 4); },
       "server rejected the request: unexpected callback during GameUtilities.ProcessClientRequest: "
       "service=Some(1898188341) method=Some(10)"},
      {"another token", [](PipeScript& s) { s.response(7); },
       "server rejected the request: unexpected response token during GameUtilities.ProcessClientRequest: 7"},
      {"the next frame is not the answer, even if the answer follows",
       [](PipeScript& s) {
         s.response(3);
         s.response(4);
       },
       "server rejected the request: unexpected response token during GameUtilities.ProcessClientRequest: 3"},
      {"no server", [](PipeScript&) {}, "The socket was closed due to a timeout"},
      {"no game server", [](PipeScript& s) { s.response(4, {}, 34200); },
       "server rejected the request: GameUtilities.ProcessClientRequest failed: GAME_UTILITY_SERVER_NO_SERVER (34200)"},
      {"an unnamed status", [](PipeScript& s) { s.response(4, {}, 4); },
       "server rejected the request: GameUtilities.ProcessClientRequest failed: UNKNOWN (4)"},
      {"nested errors", with_errors(3, {{{}, 3, 0x0DECFC01, 8}, {{{1, 2}, 3}, 1, 0x3FC1274D, 1}}),
       "server rejected the request: GameUtilities.ProcessClientRequest failed: DENIED (3); nested errors: "
       "status=3 service=0x0decfc01 method=8, status=1 service=0x3fc1274d method=1"},
      {"a nested error under status 0 is no failure", with_errors(0, {{{}, 3, 1, 1}}), nullptr},
  };
  for (const auto& c : cases) {
    // A failed call can leave frames behind: the row with tokens 3 and 4 stops at 3. Without this,
    // the next row, which expects a timeout, would find the answer with token 4.
    script->incoming.clear();
    c.server(*script);
    // The same client serves each row, so a refused answer must leave it able to take the next
    // call.
    auto r = client->call(4, "GameUtilities.ProcessClientRequest");
    if (c.text) {
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error().message(), c.text) << c.what;
    } else {
      EXPECT_TRUE(r) << c.what << ": " << r.error();
    }
  }
}

TEST(BgsStatus, Names) {
  const std::pair<std::uint32_t, const char*> names[] = {
      {1, "INTERNAL"},
      {2, "TIMED_OUT"},
      {3, "DENIED"},
      {7, "INVALID_ARGS"},
      {10, "NO_AUTH"},
      {3010, "RPC_INVALID_SERVICE"},
      {3011, "RPC_INVALID_METHOD"},
      {3013, "RPC_MALFORMED_REQUEST"},
      {3015, "RPC_NOT_IMPLEMENTED"},
      {34200, "GAME_UTILITY_SERVER_NO_SERVER"},
      {4, "UNKNOWN"},
      {0xFFFFFFFF, "UNKNOWN"},
  };
  for (const auto& [status, name] : names) EXPECT_EQ(bgs::client::status_name(status), name) << status;
}

TEST_F(ClientFixture, PreconditionAndClose) {
  auto before = client->require_established("GenerateWebCredentials");
  ASSERT_FALSE(before);
  EXPECT_EQ(before.error().message(),
            "server rejected the request: establish must succeed before GenerateWebCredentials");

  establish();
  EXPECT_TRUE(client->require_established("authenticate"));

  auto closed = client->close();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(client->established());
  EXPECT_EQ(script->close_calls, 1);
  auto after = client->require_established("ProcessClientRequest");
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().message(), "server rejected the request: establish must succeed before ProcessClientRequest");

  // The client closed itself above, so its destructor must not close the pipe a second time.
  client.reset();
  EXPECT_EQ(script->close_calls, 1) << "releasing a closed client sends nothing more";
}

TEST_F(ClientFixture, CloseFailureStillEndsTheSession) {
  establish();
  // Makes the pipe's close fail. The client passes the error on unchanged and is still no longer
  // established, so the destructor does not try again and the count stays at 1.
  script->close_error = error::Error::websocket("broken pipe");
  auto r = client->close();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::WebSocket);
  EXPECT_EQ(r.error().message(), "broken pipe");
  EXPECT_FALSE(client->established());
  client.reset();
  EXPECT_EQ(script->close_calls, 1);
}

TEST_F(ClientFixture, ReleasingAnEstablishedClientClosesQuietly) {
  establish();
  // The destructor has no way to return this error. It has to close once and drop it.
  script->close_error = error::Error::websocket("broken pipe");
  client.reset();
  EXPECT_EQ(script->close_calls, 1);
}

TEST_F(ClientFixture, CountedRequestCarriesOnlyTheFourHeaderFields) {
  establish();
  auto token = client->next_request_token();
  ASSERT_TRUE(token);
  ASSERT_TRUE(client->send_request(0x0DECFC01, 8, *token, hex("0D 32 53 00 00")));
  // Header length 11, then service id 0, method 8, token 1 and the hash 0x0DECFC01 as 01 FC EC 0D.
  // Nothing else is in the header, and the five body bytes follow just as they were given.
  EXPECT_EQ(sent_hex(0), "00 0B 08 00 10 08 18 01 5D 01 FC EC 0D 0D 32 53 00 00");
}

}  // namespace
