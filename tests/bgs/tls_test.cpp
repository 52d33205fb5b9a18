// The Game Service client against the fake Game Service over real TLS on
// loopback: a first logon through the web challenge, a second with the
// stored credentials, the refusals of the connection, and the failure
// switches of the service, each with the client's exact text.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "bgs/client/bgs_client.hpp"
#include "bgs/client/socket_frame_pipe.hpp"
#include "bgs/deployment_settings.hpp"
#include "game_service_peer.hpp"
#include "test_pki.hpp"
#include "wire/websocket/bgs_socket.hpp"

namespace {

namespace bc = bgs::client;
namespace bm = bgs::model;
namespace gs = peers::game_service;
using std::chrono::milliseconds;
using wire::websocket::BgsSocket;

constexpr milliseconds kPatient{10000};
// Short enough for a quick test, long enough that a loaded machine still
// finishes the handshakes within it.
constexpr milliseconds kShort{1000};

bgs::DeploymentSettings test_settings() {
  bgs::DeploymentSettings s;
  s.subprotocol_token = "valtrice.test.rpc";
  s.account_host = "accounts.test.host";
  return s;
}

std::string text_of(std::span<const std::uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

// Stands in for the login window: answers the one challenge with the ticket
// the fake login page hands out.
struct LoginPage : bc::WebLoginHandler {
  explicit LoginPage(std::string t) : ticket(std::move(t)) {}
  error::Result<bm::SecretBytes> web_login(const bm::LoginPageAddress& address) override {
    seen.push_back(address);
    return bm::SecretBytes::make(bm::SecretBuffer(ticket.begin(), ticket.end()));
  }
  std::string ticket;
  std::vector<bm::LoginPageAddress> seen;
};

struct TlsFixture : ::testing::Test {
  static void SetUpTestSuite() { gs::trust_test_authority(); }

  bgs::DeploymentSettings settings = test_settings();

  error::Result<std::unique_ptr<BgsSocket>> connect(const gs::GameServicePeer& peer, milliseconds timeout = kPatient) {
    return BgsSocket::connect(gs::GameServicePeer::kHost, peer.port(), timeout, settings.subprotocol_token);
  }

  // A connected and established client, or the first error on the way.
  error::Result<bc::BgsClient> established(const gs::GameServicePeer& peer, milliseconds timeout = kPatient) {
    auto socket = connect(peer, timeout);
    if (!socket) return std::unexpected(socket.error());
    bc::BgsClient client(std::make_unique<bc::SocketFramePipe>(std::move(*socket)));
    if (auto r = client.establish(); !r) return std::unexpected(r.error());
    return client;
  }
};

TEST_F(TlsFixture, FirstLogonThroughTheChallengeThenWithStoredCredentials) {
  const auto scenario = gs::standard_scenario(settings);
  gs::GameServicePeer peer(scenario);
  LoginPage page(scenario.ticket);

  std::optional<bm::SecretBytes> credentials;
  {
    auto client = established(peer);
    ASSERT_TRUE(client) << client.error();
    auto session = client->authenticate(std::nullopt, page, settings.account_host);
    ASSERT_TRUE(session) << session.error();
    ASSERT_EQ(page.seen.size(), 1u);
    EXPECT_EQ(page.seen[0].host, "eu.accounts.test.host");
    EXPECT_EQ(page.seen[0].url, "https://eu.accounts.test.host/login?app=valtrice&ref=%2Fdone");
    EXPECT_EQ(text_of(session->session_key.expose()), scenario.account.session_key);
    ASSERT_EQ(session->game_account_id.size(), 2u);
    EXPECT_EQ(session->available_region, (std::vector<std::uint32_t>{1, 2, 3}));

    auto issued = client->generate_web_credentials();
    ASSERT_TRUE(issued) << issued.error();
    credentials.emplace(std::move(*issued));

    auto bootstrap = client->process_client_request(*session);
    ASSERT_TRUE(bootstrap) << bootstrap.error();
    EXPECT_EQ(bootstrap->address, scenario.account.address);
    EXPECT_EQ(text_of(bootstrap->session_key.expose()), scenario.account.bootstrap_key);
    EXPECT_EQ(bootstrap->account_region, scenario.account.account_region);
    EXPECT_EQ(bootstrap->game_account_name, scenario.account.game_account_name);
    EXPECT_EQ(bootstrap->account_mail, scenario.account.account_mail);
    EXPECT_EQ(text_of(bootstrap->logon_response.expose()), scenario.account.logon_response);
    auto endpoint = bootstrap->endpoint(1119);
    ASSERT_TRUE(endpoint) << endpoint.error();
    EXPECT_EQ(*endpoint, (bm::Endpoint{"127.0.0.1", 1120}));
    ASSERT_TRUE(client->close());
  }
  {
    auto client = established(peer);
    ASSERT_TRUE(client) << client.error();
    LoginPage unused("never");
    auto session = client->authenticate(credentials->expose(), unused, settings.account_host);
    ASSERT_TRUE(session) << session.error();
    EXPECT_TRUE(unused.seen.empty()) << "stored credentials skip the challenge";
    EXPECT_EQ(text_of(session->session_key.expose()), scenario.account.session_key);
    ASSERT_TRUE(client->close());
  }

  const auto seen = peer.wait_for_connections(2);
  EXPECT_TRUE(seen.violations.empty()) << ::testing::PrintToString(seen.violations);
  EXPECT_EQ(seen.requested_subprotocols,
            (std::vector<std::string>{settings.subprotocol_token, settings.subprotocol_token}));
  EXPECT_EQ(seen.logons_with_stored_credentials, (std::vector<bool>{false, true}));
  ASSERT_EQ(seen.issued_credentials.size(), 1u);
  EXPECT_EQ(seen.issued_credentials[0], text_of(credentials->expose()));
  EXPECT_EQ(seen.echo_replies, 1);
  EXPECT_EQ(seen.pongs, (std::vector<std::string>{"are you there"}));
  EXPECT_EQ(seen.closes_without_status, 2);

  // Connect uses token 0; counted requests run 1, 2, ... with one extra for
  // the ticket after a challenge.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> methods_and_tokens;
  for (const auto& r : seen.requests) methods_and_tokens.emplace_back(r.method, r.token);
  EXPECT_EQ(methods_and_tokens, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                                    {1, 0}, {1, 1}, {7, 2}, {8, 3}, {1, 4}, {1, 0}, {1, 1}}));
}

TEST_F(TlsFixture, TheConnectionIsRefused) {
  struct Case {
    const char* what;
    gs::Certificate certificate;
    gs::SubprotocolAnswer subprotocol;
    std::string text_start;
    std::string reason;  // part of the TLS library's text, when it matters
  };
  const std::string handshake = "transport error: BGS websocket handshake failed: ";
  const std::string subprotocol = "transport error: Battle.net selected an unexpected websocket subprotocol";
  const Case cases[] = {
      {"a certificate from another authority", gs::Certificate::OtherAuthority, gs::SubprotocolAnswer::Requested,
       handshake, "certificate verify failed"},
      {"a certificate for another host", gs::Certificate::OtherHost, gs::SubprotocolAnswer::Requested, handshake,
       "hostname mismatch"},
      {"no sub-protocol in the answer", gs::Certificate::Trusted, gs::SubprotocolAnswer::Missing, subprotocol, ""},
      {"another sub-protocol in the answer", gs::Certificate::Trusted, gs::SubprotocolAnswer::Different, subprotocol,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto scenario = gs::standard_scenario(settings);
    scenario.certificate = c.certificate;
    scenario.subprotocol = c.subprotocol;
    gs::GameServicePeer peer(scenario);
    auto socket = connect(peer);
    ASSERT_FALSE(socket);
    EXPECT_EQ(socket.error().kind(), error::ErrorKind::Transport);
    const auto text = socket.error().message();
    EXPECT_EQ(text.substr(0, c.text_start.size()), c.text_start) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_TRUE(peer.observed().requests.empty());
  }
}

TEST_F(TlsFixture, ConnectFailuresOfTheSocket) {
  auto zero = BgsSocket::connect("localhost", 1119, milliseconds(0), settings.subprotocol_token);
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error().message(), "Invalid argument (os error 22)");

  std::uint16_t closed_port;
  {
    gs::GameServicePeer gone(gs::standard_scenario(settings));
    closed_port = gone.port();
  }
  auto refused = BgsSocket::connect("localhost", closed_port, kPatient, settings.subprotocol_token);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), error::ErrorKind::Io);
  EXPECT_EQ(refused.error().message(), "Connection refused (os error 111)");
}

// The name service as the step sees it: a stuck one is given up at the
// step's deadline, a failing one's error and an empty answer end the step,
// and the address of one that answers is the one connected to.
TEST_F(TlsFixture, NameResolutionIsOneStepWithItsDeadline) {
  gs::GameServicePeer peer(gs::standard_scenario(settings));
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  struct Case {
    const char* what;
    wire::NameResolver resolver;
    std::string error;  // empty: connected
  } cases[] = {
      {"never answers",
       [released](const std::string&, const std::string&) -> error::Result<std::vector<wire::ResolvedAddress>> {
         released.wait();
         return std::vector<wire::ResolvedAddress>{};
       },
       "transport error: name resolution of localhost timed out after 300 ms"},
      {"fails",
       [](const std::string&, const std::string&) -> error::Result<std::vector<wire::ResolvedAddress>> {
         return error::fail(error::Error::io({"Name or service not known", std::nullopt}));
       },
       "Name or service not known"},
      {"finds nothing",
       [](const std::string&, const std::string&) -> error::Result<std::vector<wire::ResolvedAddress>> {
         return std::vector<wire::ResolvedAddress>{};
       },
       "transport error: Battle.net hostname resolved to no addresses"},
      {"answers", wire::system_resolver(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Generous for the handshakes that follow an answer.
    const milliseconds timeout = c.error.empty() ? kPatient : milliseconds(300);
    auto socket =
        BgsSocket::connect(gs::GameServicePeer::kHost, peer.port(), timeout, settings.subprotocol_token, c.resolver);
    if (c.error.empty()) {
      EXPECT_TRUE(socket) << socket.error().message();
    } else {
      ASSERT_FALSE(socket);
      EXPECT_EQ(socket.error().message(), c.error);
    }
  }
  // The abandoned resolver may now return; nobody waits for it.
  release.set_value();
}

TEST_F(TlsFixture, AfterCloseNothingMoreIsSent) {
  gs::GameServicePeer peer(gs::standard_scenario(settings));
  auto socket = connect(peer);
  ASSERT_TRUE(socket) << socket.error();
  auto pipe = std::make_unique<bc::SocketFramePipe>(std::move(*socket));
  ASSERT_TRUE(pipe->close());
  ASSERT_TRUE(pipe->close()) << "a second close sends nothing and succeeds";
  bgs::protocol::Header header;
  auto sent = pipe->send_bgs(header, {});
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().kind(), error::ErrorKind::WebSocket);
  auto received = pipe->receive_bgs();
  ASSERT_FALSE(received);
  EXPECT_EQ(received.error().kind(), error::ErrorKind::WebSocket);
  pipe.reset();
  const auto seen = peer.wait_for_connections(1);
  EXPECT_EQ(seen.closes_without_status, 1);
  EXPECT_TRUE(seen.requests.empty());
}

// A message of 16 MiB is taken whole; one byte more is refused by the
// WebSocket layer.
TEST_F(TlsFixture, MessagesUpToSixteenMebibytes) {
  constexpr std::size_t kLimit = 16 * 1024 * 1024;
  // 2 bytes of length, the 5-byte response header for token 3, then the
  // field key, a 4-byte length and the credentials.
  const std::size_t credentials_size = kLimit - 2 - 5 - 1 - 4;
  for (const bool over : {false, true}) {
    SCOPED_TRACE(over ? "one byte over" : "exactly the limit");
    auto scenario = gs::standard_scenario(settings);
    gs::Row row;
    if (over) {
      row.kind = gs::RowKind::Raw;
      row.body = std::string(kLimit + 1, '\x01');
    } else {
      row.kind = gs::RowKind::Response;
      row.body = gs::web_credentials_body(std::string(credentials_size, 'c'));
    }
    scenario.web_credentials = {row};
    gs::GameServicePeer peer(scenario);
    LoginPage page(scenario.ticket);
    auto client = established(peer);
    ASSERT_TRUE(client) << client.error();
    ASSERT_TRUE(client->authenticate(std::nullopt, page, settings.account_host));
    auto credentials = client->generate_web_credentials();
    if (over) {
      ASSERT_FALSE(credentials);
      EXPECT_EQ(credentials.error().kind(), error::ErrorKind::WebSocket) << credentials.error();
    } else {
      ASSERT_TRUE(credentials) << credentials.error();
      EXPECT_EQ(credentials->expose().size(), credentials_size);
    }
  }
}

// Each switch of the service against a whole session (establish, logon
// through the challenge, web credentials, bootstrap): the client stops at
// the first failure with the text of that failure.
TEST_F(TlsFixture, FailureSwitchesOfTheService) {
  using gs::Fault;
  using gs::Phase;
  struct Case {
    Phase phase;
    Fault fault;
    std::string text;
  };
  const Case cases[] = {
      {Phase::Connect, Fault::StatusWithNestedError,
       "server rejected the request: ConnectionService.Connect failed: DENIED (3); nested errors: "
       "status=3 service=0x65446991 method=1"},
      {Phase::Connect, Fault::WrongToken,
       "server rejected the request: server did not answer ConnectionService.Connect"},
      {Phase::Connect, Fault::Silence, "The socket was closed due to a timeout"},
      {Phase::ChallengeLogon, Fault::StatusWithNestedError,
       "server rejected the request: authentication RPC failed: DENIED (3); nested errors: "
       "status=3 service=0x0decfc01 method=1"},
      {Phase::Ticket, Fault::SecondChallenge,
       "server rejected the request: Battle.net issued more than one web challenge"},
      {Phase::Ticket, Fault::FailedChallenge,
       "server rejected the request: Battle.net rejected the external challenge"},
      {Phase::Ticket, Fault::Silence, "The socket was closed due to a timeout"},
      {Phase::WebCredentials, Fault::WrongToken,
       "server rejected the request: unexpected response token during "
       "AuthenticationService.GenerateWebCredentials: 4"},
      {Phase::WebCredentials, Fault::CallbackDuringCall,
       "server rejected the request: unexpected callback during "
       "AuthenticationService.GenerateWebCredentials: service=Some(1898188341) method=Some(10)"},
      {Phase::WebCredentials, Fault::TextFrame, "bgs protocol error: BGS websocket received a text message"},
      {Phase::WebCredentials, Fault::CloseFrame, "transport error: BGS websocket received a close frame"},
      {Phase::WebCredentials, Fault::ShortHeader, "bgs protocol error: BGS websocket header is truncated"},
      {Phase::WebCredentials, Fault::SizeMismatch, "bgs protocol error: BGS websocket body length mismatch"},
      {Phase::Bootstrap, Fault::StatusWithNestedError,
       "server rejected the request: GameUtilities.ProcessClientRequest failed: "
       "GAME_UTILITY_SERVER_NO_SERVER (34200); nested errors: status=34200 service=0x3fc1274d "
       "method=1"},
      {Phase::Bootstrap, Fault::DuplicateAttribute, "bgs protocol error: GameUtilities returned duplicate address"},
      {Phase::Bootstrap, Fault::MistypedAttribute,
       "bgs protocol error: GameUtilities attribute account_region is Signed(2), expected uint"},
      {Phase::Bootstrap, Fault::Silence, "The socket was closed due to a timeout"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto scenario = gs::with_fault(gs::standard_scenario(settings), c.phase, c.fault);
    gs::GameServicePeer peer(scenario);
    LoginPage page(scenario.ticket);
    // Silence is met with a short time-out, everything else with a patient one.
    const milliseconds timeout = c.fault == Fault::Silence ? kShort : kPatient;

    std::optional<error::Error> failure;
    auto client = established(peer, timeout);
    if (!client) {
      failure = client.error();
    } else if (auto session = client->authenticate(std::nullopt, page, settings.account_host); !session) {
      failure = session.error();
    } else if (auto credentials = client->generate_web_credentials(); !credentials) {
      failure = credentials.error();
    } else if (auto bootstrap = client->process_client_request(*session); !bootstrap) {
      failure = bootstrap.error();
    }
    ASSERT_TRUE(failure) << "the session went through";
    EXPECT_EQ(failure->message(), c.text);
    if (c.fault == Fault::Silence) {
      EXPECT_EQ(failure->kind(), error::ErrorKind::WebSocket);
    }
    client = std::unexpected(error::Error::transport("released"));
    const auto seen = peer.wait_for_connections(1);
    EXPECT_TRUE(seen.violations.empty());
    if (c.fault == Fault::Silence && c.phase != Phase::Connect) {
      // An established connection that timed out still says goodbye.
      EXPECT_EQ(seen.closes_without_status, 1);
    }
  }
}

// The service's close frame ends the wait for a response at once, whether
// the service then waits for the client or drops the connection without
// ending TLS.
TEST_F(TlsFixture, ACloseFrameFromTheServiceEndsTheRead) {
  for (const auto kind : {gs::RowKind::CloseThenWait, gs::RowKind::CloseThenDrop}) {
    SCOPED_TRACE(static_cast<int>(kind));
    auto scenario = gs::standard_scenario(settings);
    gs::Row close;
    close.kind = kind;
    scenario.web_credentials = {close};
    gs::GameServicePeer peer(scenario);
    LoginPage page(scenario.ticket);
    // A wait for the end of TLS would run into this time-out and say so.
    auto client = established(peer, milliseconds{20000});
    ASSERT_TRUE(client) << client.error();
    ASSERT_TRUE(client->authenticate(std::nullopt, page, settings.account_host));
    const auto credentials = client->generate_web_credentials();
    ASSERT_FALSE(credentials);
    EXPECT_EQ(credentials.error().message(), "transport error: BGS websocket received a close frame");
    client = std::unexpected(error::Error::transport("released"));
    EXPECT_TRUE(peer.wait_for_connections(1).violations.empty());
  }
}

// The read time-out bounds a wait without data, not the whole response:
// pings and a message that arrives in slow pieces, longer together than the
// time-out, are read through.
TEST_F(TlsFixture, DataKeepsTheReadAlive) {
  auto scenario = gs::standard_scenario(settings);
  ASSERT_EQ(scenario.web_credentials.size(), 1u);
  gs::Table slow;
  for (int i = 0; i < 8; ++i) {
    gs::Row ping;
    ping.kind = gs::RowKind::Ping;
    ping.body = "still here";
    ping.pause = milliseconds{250};
    slow.push_back(ping);
  }
  gs::Row response = scenario.web_credentials.front();
  response.drip = milliseconds{250};
  slow.push_back(response);
  scenario.web_credentials = slow;
  gs::GameServicePeer peer(scenario);
  LoginPage page(scenario.ticket);

  // Each pause is a small part of the time-out; all of them together are
  // several times the time-out.
  auto client = established(peer, milliseconds{1500});
  ASSERT_TRUE(client) << client.error();
  ASSERT_TRUE(client->authenticate(std::nullopt, page, settings.account_host));
  const auto credentials = client->generate_web_credentials();
  ASSERT_TRUE(credentials) << credentials.error();
  ASSERT_TRUE(client->close());
  const auto seen = peer.wait_for_connections(1);
  EXPECT_TRUE(seen.violations.empty()) << ::testing::PrintToString(seen.violations);
  EXPECT_EQ(std::count(seen.pongs.begin(), seen.pongs.end(), "still here"), 8);
  ASSERT_EQ(seen.issued_credentials.size(), 1u);
  EXPECT_EQ(seen.issued_credentials[0], text_of(credentials->expose()));
}

}  // namespace
