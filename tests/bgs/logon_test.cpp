// The logon, the web credentials and the bootstrap request against a
// scripted frame pipe: request bytes, the callback table, when the logon is
// complete, the web challenge exchange and every failure text.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "authentication.pb.h"
#include "bgs/client/bgs_client.hpp"
#include "bgs/client/services.hpp"
#include "bgs/model/front_request.hpp"
#include "bgs/model/logon_request.hpp"
#include "bgs/protocol/codec.hpp"
#include "client_access.hpp"
#include "connection.pb.h"
#include "game_utilities.pb.h"
#include "hex.hpp"
#include "scripted_pipe.hpp"
#include "to_proto.hpp"

namespace {

using namespace bgs_test;
namespace bc = bgs::client;
namespace bm = bgs::model;
using error::ErrorKind;

// Challenge URLs are judged against this host. The scripted challenges use eu.login.example.test,
// which is accepted, while the same name followed by .evil.test is refused.
constexpr std::string_view kAccountHost = "login.example.test";
constexpr std::uint32_t kChallenge = bc::kChallengeCallbacks;
constexpr std::uint32_t kLogon = bc::kLogonCallbacks;

// The result is unwrapped without a check, so the text must be one that make accepts.
bm::SecretBytes secret(std::string_view text) {
  return bm::SecretBytes::make(bm::SecretBuffer(text.begin(), text.end())).value();
}

// The handler the session driver would supply: records each address and
// answers from `answer`.
struct ScriptedWebLogin : bc::WebLoginHandler {
  // The number of entries tells a test how often the client asked for a web login.
  std::vector<bm::LoginPageAddress> seen;
  // Tests replace this to make the login fail. The default ticket is 11 bytes long, which is the
  // 0B in the expected ticket request.
  std::function<error::Result<bm::SecretBytes>()> answer = [] { return secret("ST-ticket-1"); };

  error::Result<bm::SecretBytes> web_login(const bm::LoginPageAddress& address) override {
    // Recorded before answering, so a login that ends in an error is counted too.
    seen.push_back(address);
    return answer();
  }
};

// With its defaults this is a complete, successful result with two game accounts and a 64-byte
// key. A test changes only the key or the error code, so a failure can be traced to that one
// field.
std::string logon_result(std::string key = std::string(64, 'k'), std::uint32_t error_code = 0) {
  pb::LogonResult r;
  r.set_error_code(error_code);
  r.mutable_account_id()->set_high(1);
  r.mutable_account_id()->set_low(2);
  auto* g1 = r.add_game_account_id();
  g1->set_high(10);
  g1->set_low(11);
  auto* g2 = r.add_game_account_id();
  g2->set_high(20);
  g2->set_low(21);
  r.set_email("someone@example.test");
  r.add_available_region(1);
  r.add_available_region(2);
  r.set_connected_region(2);
  r.set_battle_tag("Someone#1234");
  r.set_session_key(key);
  r.set_restricted_mode(true);
  return r.SerializeAsString();
}

// The defaults form a challenge the client accepts. Note the order: payload first, then type, so a
// test of an unsupported type has to pass a payload as well.
std::string challenge(std::string payload = "https://eu.login.example.test/login?app=x",
                      std::string type = "web_auth_url") {
  pb::ChallengeExternalRequest r;
  r.set_request_token("rt");
  r.set_payload_type(type);
  r.set_payload(payload);
  return r.SerializeAsString();
}

// With nullopt the field is left out and the body is empty. That is a separate case from false:
// the client carries on after a missing value and fails the logon on an explicit false.
std::string challenge_result(std::optional<bool> passed) {
  pb::ChallengeExternalResult r;
  if (passed) r.set_passed(*passed);
  return r.SerializeAsString();
}

std::string logon_update(std::uint32_t code) {
  pb::LogonUpdateRequest r;
  r.set_error_code(code);
  return r.SerializeAsString();
}

// A nonzero result is what makes the client fail the logon. The account is optional, and a
// selection without one is accepted as long as the result is 0.
std::string selection(std::uint32_t result, bool with_account) {
  pb::GameAccountSelectedRequest r;
  r.set_result(result);
  if (with_account) {
    r.mutable_game_account_id()->set_high(20);
    r.mutable_game_account_id()->set_low(21);
  }
  return r.SerializeAsString();
}

// Holds a client that is already established, with the script shared between the test and the
// client's pipe. The test queues incoming frames and inspects sent ones through the script while
// the client owns the pipe. The script is declared before the client because the client's
// initializer uses it.
struct LogonFixture : ::testing::Test {
  std::shared_ptr<PipeScript> script = std::make_shared<PipeScript>();
  std::optional<bc::BgsClient> client{std::in_place, std::make_unique<ScriptedPipe>(script)};
  ScriptedWebLogin web_login;

  void SetUp() override {
    pb::ConnectResponse r;
    r.mutable_server_id()->set_label(1);
    r.mutable_server_id()->set_epoch(2);
    // The connect request takes token 0, so its answer must be queued under 0 before establish
    // runs. The first request of a test therefore has token 1.
    script->response(0, r.SerializeAsString());
    ASSERT_TRUE(client->establish());
    // Drops the connect request, so index 0 in sent is the first frame the test itself causes.
    script->sent.clear();
  }

  // An absent value and an empty string are different inputs: only the first passes nullopt on to
  // authenticate. The string is taken by value and so outlives the byte view handed to the call.
  error::Result<bm::LogonSession> logon(std::optional<std::string> stored = std::nullopt) {
    if (!stored) return client->authenticate(std::nullopt, web_login, kAccountHost);
    return client->authenticate(as_bytes(*stored), web_login, kAccountHost);
  }

  // The body of the i-th sent frame, after its header.
  std::vector<std::uint8_t> sent_body(std::size_t i) const {
    const auto& m = script->sent.at(i);
    // Reads the big-endian prefix. For 00 0B the header is 11 bytes and the body starts at offset
    // 13. A missing frame makes at() throw above instead of reading out of range.
    const std::size_t length = (std::size_t{m[0]} << 8) | m[1];
    return std::vector<std::uint8_t>(m.begin() + 2 + length, m.end());
  }
  // Uses the same prefix arithmetic as sent_body, but keeps the part between prefix and body.
  std::string sent_header_hex(std::size_t i) const {
    const auto& m = script->sent.at(i);
    const std::size_t length = (std::size_t{m[0]} << 8) | m[1];
    return to_hex(std::vector<std::uint8_t>(m.begin() + 2, m.begin() + 2 + length));
  }
};

TEST(LogonRequest, GoldenBytesWithAndWithoutStoredCredentials) {
  const auto version = text_bytes(bm::kClientVersion);
  // The expected bytes below hard-code 4B, which is 75, as the length of the version string. If
  // the string changes length, this assertion points at the cause before the byte comparison
  // fails.
  ASSERT_EQ(version.size(), 75u);
  // The total of 97 is 4 bytes for the first field, 6 each for the next two, 77 for the version
  // with its tag and length, and 4 for the two varint fields. Field 6 goes out although it is 0.
  const auto fresh = join(hex("0A 02"), text_bytes("S2"), hex("12 04"), text_bytes("Mc64"), hex("1A 04"),
                          text_bytes("enUS"), hex("2A 4B"), version, hex("30 00 50 01"));
  ASSERT_EQ(fresh.size(), 97u);

  const auto none = bgs::protocol::encode(bm::default_logon_request(std::nullopt));
  EXPECT_EQ(to_hex(none), to_hex(fresh));

  // Stored credentials are field 12, tag 62, and are appended after everything else, so the
  // request without them is an exact prefix of this one.
  const std::vector<std::uint8_t> three = {1, 2, 3};
  const auto stored = bgs::protocol::encode(bm::default_logon_request(three));
  EXPECT_EQ(to_hex(stored), to_hex(join(fresh, hex("62 03 01 02 03"))));

  // An empty span is still a present value and is written as 62 00, whereas nullopt writes no
  // field at all.
  const auto empty = bgs::protocol::encode(bm::default_logon_request(std::span<const std::uint8_t>()));
  EXPECT_EQ(to_hex(empty), to_hex(join(fresh, hex("62 00"))));

  // libprotobuf reads the same fields back; field 7 never goes out.
  pb::LogonRequest parsed;
  // Presence is checked apart from the value, because an application version that was left out
  // would also read as 0.
  ASSERT_TRUE(parsed.ParseFromString(as_string(stored)));
  EXPECT_EQ(parsed.version(), std::string(bm::kClientVersion));
  EXPECT_TRUE(parsed.has_application_version());
  EXPECT_EQ(parsed.application_version(), 0);
  EXPECT_TRUE(parsed.flag_10());
  EXPECT_FALSE(parsed.has_flag_7() || parsed.has_text_4() || parsed.has_text_14() || parsed.has_text_15());
  EXPECT_EQ(parsed.cached_web_credentials(), "\x01\x02\x03");
}

TEST_F(LogonFixture, StoredCredentialsLogOnWithoutAChallenge) {
  // All frames are queued up front, because authenticate runs to its end before the test gets
  // control back. The logon request has token 1, so its response carries 1.
  script->response(1);
  script->request(kLogon, 5, 9, logon_result());
  auto session = logon("creds");
  ASSERT_TRUE(session) << session.error();
  EXPECT_TRUE(web_login.seen.empty());

  ASSERT_EQ(script->sent.size(), 1u);
  // Reads as service id 0, method 1, token 1 and service hash 0x0DECFC01 in little-endian order.
  EXPECT_EQ(sent_header_hex(0), "08 00 10 01 18 01 5D 01 FC EC 0D");
  EXPECT_EQ(to_hex(sent_body(0)), to_hex(join(bgs::protocol::encode(bm::default_logon_request(std::nullopt)),
                                              hex("62 05"), text_bytes("creds"))));

  EXPECT_EQ(session->account_id, (bgs::protocol::EntityId{1, 2}));
  EXPECT_EQ(session->game_account_id, (std::vector<bgs::protocol::EntityId>{{10, 11}, {20, 21}}));
  EXPECT_EQ(session->available_region, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(session->connected_region, 2u);
  EXPECT_TRUE(session->restricted_mode);
  EXPECT_EQ(as_string(session->session_key.expose()), std::string(64, 'k'));
  // Token 0 went to the connect request and 1 to the logon, so 2 is the next one.
  EXPECT_EQ(*client->next_request_token(), 2u) << "one token for a logon without challenge";
}

TEST_F(LogonFixture, WebChallengeSendsTheTicketAsANewRequest) {
  script->response(1);
  // The mixed-case scheme and host check normalization: both come back in lower case, while the
  // port 443 and the escape %41 must reach the handler as sent.
  script->request(kChallenge, 3, 5, challenge("HTTPS://EU.Login.Example.Test:443/login?a=%41"));
  script->request(kChallenge, 4, 6, challenge_result(true));
  script->request(kLogon, 5, 7, logon_result());
  // The ticket goes out as a request of its own with token 2, and the logon waits for this
  // response as well. Without it the client would run out of frames although the session has
  // already arrived.
  script->response(2);
  auto session = logon();
  ASSERT_TRUE(session) << session.error();

  ASSERT_EQ(web_login.seen.size(), 1u);
  EXPECT_EQ(web_login.seen[0].host, "eu.login.example.test");
  EXPECT_EQ(web_login.seen[0].url, "https://eu.login.example.test:443/login?a=%41");

  ASSERT_EQ(script->sent.size(), 2u) << "callbacks are never answered";
  EXPECT_EQ(to_hex(sent_body(0)), to_hex(bgs::protocol::encode(bm::default_logon_request(std::nullopt))))
      << "a fresh login sends no field 12";
  // Same service as the logon request, but method 7 and token 2.
  EXPECT_EQ(sent_header_hex(1), "08 00 10 07 18 02 5D 01 FC EC 0D");
  EXPECT_EQ(to_hex(sent_body(1)), to_hex(join(hex("0A 0B"), text_bytes("ST-ticket-1"))));
  pb::VerifyWebCredentialsRequest verify;
  ASSERT_TRUE(verify.ParseFromString(as_string(sent_body(1))));
  EXPECT_EQ(verify.ticket(), "ST-ticket-1");
}

// The logon is complete at the first frame after which the logon response,
// a session and (after a challenge) the ticket's response have all arrived;
// what follows is left for the next request.
TEST_F(LogonFixture, CompletesExactlyWhenEverythingHasArrived) {
  struct Case {
    const char* what;
    std::function<void(PipeScript&)> frames;
  };
  // Without a challenge two things are awaited, the response with token 1 and a session. A
  // challenge adds the response with token 2. The cases let each of them arrive last.
  const Case cases[] = {
      {"result, then response",
       [](PipeScript& s) {
         // The session comes before the response to the request that started the logon, so the
         // client has to keep it until that response is in.
         s.request(kLogon, 5, 9, logon_result());
         s.response(1);
       }},
      {"response, then result",
       [](PipeScript& s) {
         s.response(1);
         s.request(kLogon, 5, 9, logon_result());
       }},
      {"a response of no request of this logon is ignored",
       [](PipeScript& s) {
         // Token 77 belongs to no request here. With a success status it neither completes nor
         // ends the logon, unlike the denied response with the same token in the Failures test.
         s.response(77);
         s.request(kLogon, 5, 9, logon_result());
         s.response(1);
       }},
      {"benign callbacks on the way",
       [](PipeScript& s) {
         // Error code and result 0 mean success for these two callbacks; the Failures test sends
         // the same methods with nonzero values.
         s.request(kLogon, 10, 3, logon_update(0));
         s.request(kLogon, 14, 4, selection(0, true));
         s.request(kLogon, 14, 5, selection(0, false));
         s.request(kLogon, 11, 6, "\xFF\xFF");  // skipped without decoding
         s.request(kLogon, 12, 7, "\x07");
         s.request(kLogon, 13, 8);
         // No challenge was issued in this case, and a challenge result is still accepted, with or
         // without its passed field.
         s.request(kChallenge, 4, 9, challenge_result(std::nullopt));
         s.request(kChallenge, 4, 10, challenge_result(true));
         s.response(1);
         s.request(kLogon, 5, 11, logon_result());
       }},
      {"challenge: the ticket's response completes, after result and logon response",
       [](PipeScript& s) {
         s.request(kChallenge, 3, 5, challenge());
         // Result and logon response would be enough without a challenge. Here the client must
         // read on, because the ticket's response is still missing.
         s.request(kLogon, 5, 9, logon_result());
         s.response(1);
         s.response(2);
       }},
      {"challenge: the logon response completes, after the ticket's response",
       [](PipeScript& s) {
         s.request(kChallenge, 3, 5, challenge());
         // Responses are matched by token and not by order, so the ticket's response may overtake
         // the one for the earlier logon request.
         s.response(2);
         s.request(kLogon, 5, 9, logon_result());
         s.response(1);
       }},
      {"challenge: the result completes",
       [](PipeScript& s) {
         s.response(1);
         s.request(kChallenge, 3, 5, challenge());
         s.response(2);
         s.request(kLogon, 5, 9, logon_result());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own script and client, so tokens start at 0 again and no leftover frame
    // reaches the next case.
    auto s = std::make_shared<PipeScript>();
    pb::ConnectResponse connect;
    connect.mutable_server_id()->set_label(1);
    s->response(0, connect.SerializeAsString());
    bc::BgsClient fresh(std::make_unique<ScriptedPipe>(s));
    ASSERT_TRUE(fresh.establish());
    c.frames(*s);
    // This frame catches both mistakes. Reading past the completing frame hits the callback and
    // fails the logon, and stopping too early leaves more than one frame in the queue.
    s->request(kLogon, 15, 99);  // would fail the logon if it were read
    ScriptedWebLogin handler;
    auto session = fresh.authenticate(std::nullopt, handler, kAccountHost);
    ASSERT_TRUE(session) << session.error();
    EXPECT_EQ(s->incoming.size(), 1u);
  }
}

TEST_F(LogonFixture, ALaterResultReplacesTheSession) {
  // Both results are queued ahead of the response. The first one therefore does not complete the
  // logon, and the second is still read and takes its place.
  script->request(kLogon, 5, 9, logon_result(std::string(64, 'a')));
  script->request(kLogon, 5, 10, logon_result(std::string(64, 'b')));
  script->response(1);
  auto session = logon();
  ASSERT_TRUE(session) << session.error();
  EXPECT_EQ(as_string(session->session_key.expose()), std::string(64, 'b'));
}

TEST_F(LogonFixture, Failures) {
  struct Case {
    const char* what;
    std::function<void(PipeScript&)> frames;
    ErrorKind kind;
    std::string text;
  };
  // This header is built by hand so that the method stays unset, which has to show up as
  // method=None in the error text.
  bgs::protocol::Header no_method;
  no_method.service_hash = kLogon;
  no_method.token = 4;
  // The texts are compared in full, with service hashes in decimal. A denied response ends the
  // logon whatever its token. A nonzero error code wins over a valid key in the same result. The
  // malformed account is field 2 holding two bytes, 08 01, where EntityId.high is a varint instead
  // of a fixed64. The undecodable result declares 5 bytes for field 9 and has one. With silence
  // the queue runs out before any session has come.
  const Case cases[] = {
      {"denied logon response", [](PipeScript& s) { s.response(1, "", 3); }, ErrorKind::ServerRejected,
       "server rejected the request: authentication RPC failed: DENIED (3)"},
      {"a denied response of no request of this logon", [](PipeScript& s) { s.response(77, "", 3); },
       ErrorKind::ServerRejected, "server rejected the request: authentication RPC failed: DENIED (3)"},
      {"callback without method", [no_method](PipeScript& s) { s.push(no_method); }, ErrorKind::ServerRejected,
       "server rejected the request: unexpected authentication callback service=Some(1898188341) method=None"},
      {"callback without service", [](PipeScript& s) { s.request(std::nullopt, 5, 4); }, ErrorKind::ServerRejected,
       "server rejected the request: unexpected authentication callback service=None method=Some(5)"},
      {"logon callback 15", [](PipeScript& s) { s.request(kLogon, 15, 4); }, ErrorKind::ServerRejected,
       "server rejected the request: unexpected authentication callback service=Some(1898188341) method=Some(15)"},
      {"challenge callback 7", [](PipeScript& s) { s.request(kChallenge, 7, 4); }, ErrorKind::ServerRejected,
       "server rejected the request: unexpected authentication callback service=Some(3151632159) method=Some(7)"},
      {"another service", [](PipeScript& s) { s.request(bc::kConnectionService, 7, 4); }, ErrorKind::ServerRejected,
       "server rejected the request: unexpected authentication callback service=Some(1698982289) method=Some(7)"},
      {"challenge not passed", [](PipeScript& s) { s.request(kChallenge, 4, 4, challenge_result(false)); },
       ErrorKind::ServerRejected, "server rejected the request: Battle.net rejected the external challenge"},
      {"logon update failed", [](PipeScript& s) { s.request(kLogon, 10, 4, logon_update(4)); },
       ErrorKind::ServerRejected, "server rejected the request: Battle.net logon update failed: 4"},
      {"game-account selection failed", [](PipeScript& s) { s.request(kLogon, 14, 4, selection(5, true)); },
       ErrorKind::ServerRejected, "server rejected the request: Battle.net game-account selection failed: 5"},
      {"a malformed selected game account",
       [](PipeScript& s) { s.request(kLogon, 14, 4, std::string("\x12\x02\x08\x01", 4)); }, ErrorKind::Decode,
       "failed to decode Protobuf message: EntityId.high: GameAccountSelectedRequest.game_account_id: "
       "invalid wire type: expected 64-bit, found varint"},
      {"authentication failed, even with a key",
       [](PipeScript& s) { s.request(kLogon, 5, 4, logon_result(std::string(64, 'k'), 12)); },
       ErrorKind::ServerRejected, "server rejected the request: Battle.net authentication failed: 12"},
      {"empty logon result", [](PipeScript& s) { s.request(kLogon, 5, 4); }, ErrorKind::Bgs,
       "bgs protocol error: LogonResult has no session key"},
      {"empty session key", [](PipeScript& s) { s.request(kLogon, 5, 4, logon_result("")); }, ErrorKind::Bgs,
       "bgs protocol error: secret byte string cannot be empty"},
      {"a logon result that does not decode", [](PipeScript& s) { s.request(kLogon, 5, 4, "\x4A\x05k"); },
       ErrorKind::Decode,
       "failed to decode Protobuf message: LogonResult.session_key: length 5 runs past the end of the input"},
      {"unsupported challenge",
       [](PipeScript& s) { s.request(kChallenge, 3, 4, challenge("https://eu.login.example.test/", "sms\"\\")); },
       ErrorKind::Authentication, "authentication error: unsupported external challenge Some(\"sms\\\"\\\\\")"},
      {"challenge without type", [](PipeScript& s) { s.request(kChallenge, 3, 4); }, ErrorKind::Authentication,
       "authentication error: unsupported external challenge None"},
      {"challenge on another host",
       [](PipeScript& s) { s.request(kChallenge, 3, 4, challenge("https://eu.login.example.test.evil.test/")); },
       ErrorKind::Authentication, "authentication error: Battle.net returned an unexpected authentication URL"},
      {"second challenge",
       [](PipeScript& s) {
         s.request(kChallenge, 3, 4, challenge());
         // The body is not a valid message. The expected error is still the one about a second
         // challenge, so the client must check for a repeat before decoding.
         s.request(kChallenge, 3, 5, "not even decoded");
       },
       ErrorKind::ServerRejected, "server rejected the request: Battle.net issued more than one web challenge"},
      {"silence", [](PipeScript& s) { s.response(1); }, ErrorKind::WebSocket, "The socket was closed due to a timeout"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh client is needed because a failed logon has already used token 1, while the cases
    // are written for a first logon.
    auto s = std::make_shared<PipeScript>();
    pb::ConnectResponse connect;
    connect.mutable_server_id()->set_label(1);
    s->response(0, connect.SerializeAsString());
    bc::BgsClient fresh(std::make_unique<ScriptedPipe>(s));
    ASSERT_TRUE(fresh.establish());
    c.frames(*s);
    ScriptedWebLogin handler;
    auto session = fresh.authenticate(std::nullopt, handler, kAccountHost);
    ASSERT_FALSE(session);
    // The kind is checked beside the text because callers can tell a rejection, a decode failure
    // and an authentication error apart by it.
    EXPECT_EQ(session.error().kind(), c.kind);
    EXPECT_EQ(session.error().message(), c.text);
    // The case with two challenges is the one this guards: the first may reach the handler, the
    // second must not.
    EXPECT_LE(handler.seen.size(), 1u);
    EXPECT_TRUE(fresh.established()) << "a failed logon leaves the client established";
  }
}

TEST_F(LogonFixture, TheHandlersErrorEndsTheLogonUnchanged) {
  script->response(1);
  script->request(kChallenge, 3, 5, challenge());
  // The error made here must come back equal, with no added prefix or changed kind, so that a
  // cancelled login can still be recognized.
  web_login.answer = [] {
    return error::Result<bm::SecretBytes>(
        std::unexpected(error::Error::authentication("Battle.net authentication was cancelled")));
  };
  // Stored credentials do not rule out a challenge. The server may still ask for a web login, and
  // the client has to handle it as in a fresh logon.
  auto session = logon("stale");
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error(), error::Error::authentication("Battle.net authentication was cancelled"));
  EXPECT_EQ(script->sent.size(), 1u) << "no ticket request";
}

TEST_F(LogonFixture, NoTokenLeftForTheTicket) {
  // The logon takes 4294967294, the last token the client will give out. The ticket would need
  // 4294967295, the largest 32-bit value, and is refused.
  bc::BgsClientTestAccess::set_next_token(*client, 4294967294u);
  script->response(4294967294u);
  script->request(kChallenge, 3, 5, challenge());
  auto session = logon();
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error().message(), "bgs protocol error: BGS request token exhausted");
  EXPECT_EQ(web_login.seen.size(), 1u) << "the ticket was obtained first";
  // The one frame is the logon request, so running out of tokens is noticed before the ticket is
  // sent.
  EXPECT_EQ(script->sent.size(), 1u);
}

TEST_F(LogonFixture, OperationsNeedAnEstablishedClient) {
  auto s = std::make_shared<PipeScript>();
  // The fixture's client is already established, so this test needs one on which establish was
  // never called.
  bc::BgsClient fresh(std::make_unique<ScriptedPipe>(s));
  // Built directly from a result, since no logon can run on this client. It has a key and a game
  // account, so the refusal of ProcessClientRequest can only come from the missing establish.
  const auto logon = bm::LogonSession::try_from([] {
    bgs::protocol::authentication::v1::LogonResult r;
    r.session_key.emplace(64, 1);
    r.game_account_id.push_back({1, 2});
    return r;
  }());
  ASSERT_TRUE(logon);

  auto a = fresh.authenticate(std::nullopt, web_login, kAccountHost);
  auto g = fresh.generate_web_credentials();
  auto p = fresh.process_client_request(*logon);
  ASSERT_FALSE(a);
  ASSERT_FALSE(g);
  ASSERT_FALSE(p);
  EXPECT_EQ(a.error().message(), "server rejected the request: establish must succeed before authenticate");
  EXPECT_EQ(g.error().message(), "server rejected the request: establish must succeed before GenerateWebCredentials");
  EXPECT_EQ(p.error().message(), "server rejected the request: establish must succeed before ProcessClientRequest");
  // The refusal comes before any frame is written, for all three operations.
  EXPECT_TRUE(s->sent.empty());
}

TEST_F(LogonFixture, GenerateWebCredentials) {
  pb::GenerateWebCredentialsResponse two;
  two.set_web_credentials("old");
  // Two serialized messages joined together parse as one in Protobuf, and for a field that is not
  // repeated the last value wins.
  std::string body = two.SerializeAsString();
  two.set_web_credentials("fresh-credentials");
  body += two.SerializeAsString();  // a later field replaces the earlier one
  script->response(1, body);
  auto credentials = client->generate_web_credentials();
  ASSERT_TRUE(credentials) << credentials.error();
  EXPECT_EQ(as_string(credentials->expose()), "fresh-credentials");
  ASSERT_EQ(script->sent.size(), 1u);
  EXPECT_EQ(sent_header_hex(0), "08 00 10 08 18 01 5D 01 FC EC 0D");
  // Tag 0D is field 1 as a fixed32, so the four bytes are 0x00005332 in little-endian order.
  EXPECT_EQ(to_hex(sent_body(0)), "0D 32 53 00 00");

  struct Case {
    const char* what;
    // The token is passed in because the cases share one client and each answer has to match the
    // request about to be made.
    std::function<void(PipeScript&, std::uint32_t)> answer;
    std::string text;
  };
  // One case refers to this message by reference and serializes it only when it runs, so it has to
  // stay alive through the loop.
  pb::GenerateWebCredentialsResponse empty;
  empty.set_web_credentials("");
  const Case cases[] = {
      {"no field", [](PipeScript& s, std::uint32_t t) { s.response(t); },
       "bgs protocol error: GenerateWebCredentials returned no credential"},
      {"empty field", [&](PipeScript& s, std::uint32_t t) { s.response(t, empty.SerializeAsString()); },
       "bgs protocol error: secret byte string cannot be empty"},
      {"denied", [](PipeScript& s, std::uint32_t t) { s.response(t, "", 3); },
       "server rejected the request: AuthenticationService.GenerateWebCredentials failed: DENIED (3)"},
      {"callback first", [](PipeScript& s, std::uint32_t) { s.request(kLogon, 10, 1); },
       "server rejected the request: unexpected callback during "
       "AuthenticationService.GenerateWebCredentials: service=Some(1898188341) method=Some(10)"},
  };
  // The successful call above took token 1. Each call in the loop takes one more even though it
  // fails, so the answers go to 2, 3 and 4. The last case ignores its token: a logon update that
  // authenticate would accept is an error during this call.
  std::uint32_t token = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.answer(*script, token++);
    auto r = client->generate_web_credentials();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.text);
  }
}

TEST_F(LogonFixture, ProcessClientRequestSendsTheFrontRequestAndDecodesTheAnswer) {
  bgs::protocol::authentication::v1::LogonResult result;
  result.session_key.emplace(64, 7);
  result.game_account_id = {{10, 11}, {20, 21}};
  // The session is built from a result in memory, so this test needs no logon exchange and the
  // request below still gets token 1.
  const auto logon = bm::LogonSession::try_from(std::move(result)).value();

  pb::ClientResponse answer;
  // Adds a named attribute and hands back its value, so each line below can choose the string,
  // blob or integer form that its attribute needs.
  auto add = [&](const char* name) {
    auto* a = answer.add_attribute();
    a->set_name(name);
    return a->mutable_value();
  };
  add("address")->set_string_value("127.0.0.1:1120");
  add("session_key")->set_blob_value(std::string(64, 's'));
  add("account_region")->set_uint_value(2);
  add("game_account_name")->set_string_value("Someone");
  add("account_mail")->set_string_value("someone@example.test");
  add("logon_response")->set_blob_value("logon");
  script->response(1, answer.SerializeAsString());

  auto bootstrap = client->process_client_request(logon);
  ASSERT_TRUE(bootstrap) << bootstrap.error();
  EXPECT_EQ(bootstrap->address, "127.0.0.1:1120");
  EXPECT_EQ(bootstrap->account_region, 2);
  EXPECT_EQ(as_string(bootstrap->logon_response.expose()), "logon");
  ASSERT_EQ(script->sent.size(), 1u);
  // Method 1 of service 0x3FC1274D, with the hash in little-endian order and token 1.
  EXPECT_EQ(sent_header_hex(0), "08 00 10 01 18 01 5D 4D 27 C1 3F");
  // The expected body comes from build_front_request itself, so this checks that the client sends
  // that request unchanged. It does not pin the request's own bytes, and it relies on two builds
  // for one session being equal.
  EXPECT_EQ(to_hex(sent_body(0)), to_hex(bgs::protocol::encode(*bm::build_front_request(logon))));

  // The second call has token 2. Its nonzero status must be reported by name and number, even with
  // an empty body.
  script->response(2, "", 34200);
  auto denied = client->process_client_request(logon);
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error().message(),
            "server rejected the request: GameUtilities.ProcessClientRequest failed: "
            "GAME_UTILITY_SERVER_NO_SERVER (34200)");

  // Without a game account nothing is sent and no token is taken.
  bgs::protocol::authentication::v1::LogonResult bare;
  // A key alone is enough for try_from; the missing game account is noticed only when the request
  // is built.
  bare.session_key.emplace(64, 7);
  const auto no_account = bm::LogonSession::try_from(std::move(bare)).value();
  // Removes the two requests sent above, so the emptiness check below speaks only for the refused
  // call.
  script->sent.clear();
  auto refused = client->process_client_request(no_account);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "bgs protocol error: LogonResult has no selected ZO2 game account");
  EXPECT_TRUE(script->sent.empty());
  // The two earlier calls took tokens 1 and 2. Had the refused one taken a token as well, this
  // would be 4.
  EXPECT_EQ(*client->next_request_token(), 3u);
}

}  // namespace
