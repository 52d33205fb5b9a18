#pragma once

// What the fake Game Service answers, as tables. Each request the client
// makes is answered by the table of its phase, row by row: a response, a
// callback, an echo request, a WebSocket ping, or a broken message. A test
// takes `standard_scenario` and switches one fault on (`with_fault`) or edits
// rows itself. Bodies are written with the protoc-generated classes, so the
// service does not share a codec with the client.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bgs/deployment_settings.hpp"

namespace peers::game_service {

// Service hashes of the Game Service.
inline constexpr std::uint32_t kConnectionService = 0x65446991;
inline constexpr std::uint32_t kAuthenticationService = 0x0DECFC01;
inline constexpr std::uint32_t kGameUtilitiesService = 0x3FC1274D;
inline constexpr std::uint32_t kChallengeCallbacks = 0xBBDA171F;
inline constexpr std::uint32_t kLogonCallbacks = 0x71240E35;

enum class RowKind : std::uint8_t {
  Response,  // the answer to the request in hand: service_id 254 and its token
  Callback,  // a request of the service (service_hash, method, a token of its own)
  Echo,      // an echo request with `body` as its EchoRequest; the reply is checked
  Ping,      // a WebSocket ping carrying `body`; the pong is counted
  Text,      // a text message carrying `body`
  Close,     // a close frame; the connection ends
  // A close frame, and then the service neither answers the client's close
  // nor ends TLS: it only waits for the client to go.
  CloseThenWait,
  // A close frame, and then the TCP connection ends without TLS's end.
  CloseThenDrop,
  Raw,      // a binary message of exactly `body`, no BGS framing
  Silence,  // nothing more is sent on this connection
};

struct Row {
  RowKind kind = RowKind::Response;
  std::string body;  // serialised message (or raw bytes)
  // Callback:
  std::uint32_t service_hash = 0;
  std::uint32_t method = 0;
  // Response:
  std::optional<std::uint32_t> status;
  bool nested_error = false;               // one ErrorInfo naming the request's service and method
  std::uint32_t token_offset = 0;          // added to the request's token
  std::optional<std::int32_t> size_delta;  // header `size` = body length + delta
  bool fresh_web_credentials = false;      // body: newly issued web credentials
  // Every row: the service waits this long before it sends the row.
  std::chrono::milliseconds pause{0};
  // Response: the message goes out in eight pieces with this pause between
  // them, a slow message on a slow link.
  std::chrono::milliseconds drip{0};
};

using Table = std::vector<Row>;

// The account the service logs on, and the bootstrap it hands out.
struct Account {
  std::array<std::uint64_t, 2> account_id = {0x0200000000000001, 0x0000000012345678};
  std::array<std::uint64_t, 2> first_game_account = {0x0200000153320001, 0x0000000000AB0001};
  std::array<std::uint64_t, 2> second_game_account = {0x0200000153320002, 0x0000000000AB0002};
  std::string session_key;  // 64 random bytes, made by `standard_scenario`
  std::string address = "127.0.0.1:1120";
  std::string bootstrap_key;  // 64 random bytes
  std::uint64_t account_region = 2;
  std::string game_account_name = "Tester";
  std::string account_mail = "tester@example.test";
  std::string logon_response = std::string("\x01\x02\x03 front logon", 15);
};

enum class SubprotocolAnswer : std::uint8_t { Requested, Missing, Different };
enum class Certificate : std::uint8_t {
  Trusted,         // for localhost, by the test authority
  OtherAuthority,  // for localhost, by an authority the client does not trust
  OtherHost,       // by the test authority, for another host name
};

struct Scenario {
  std::string subprotocol_token;                  // the token the client must ask for
  std::string account_host;                       // the web challenge points at a subdomain of it
  std::string ticket = "ST-US-4c0f-test-ticket";  // what the login page hands out
  Account account;

  SubprotocolAnswer subprotocol = SubprotocolAnswer::Requested;
  Certificate certificate = Certificate::Trusted;

  Table connect;          // ConnectionService Connect
  Table stored_logon;     // a logon carrying web credentials this service issued
  Table challenge_logon;  // any other logon: ends with the web challenge
  Table ticket_answer;    // the ticket (method 7)
  Table web_credentials;  // GenerateWebCredentials
  Table bootstrap;        // GameUtilities ProcessClientRequest
};

// The tables of a good session: Connect; a stored-credentials logon that
// completes with its response; a challenge logon that answers with an echo
// and a ping before the challenge, and after the ticket sends the challenge
// result, benign callbacks (game account selection names the second account)
// and the logon result before the response that completes it; fresh web
// credentials; and a bootstrap with the six attributes among another one.
Scenario standard_scenario(const bgs::DeploymentSettings& settings);

// The phases a fault can be switched on in.
enum class Phase : std::uint8_t { Connect, StoredLogon, ChallengeLogon, Ticket, WebCredentials, Bootstrap };

enum class Fault : std::uint8_t {
  StatusWithNestedError,  // the response carries a status (3; 34200 for the bootstrap) and one nested error
  WrongToken,             // the response carries the next token
  CallbackDuringCall,     // a logon update callback comes before the response
  TextFrame,              // a text message instead of the response
  CloseFrame,             // a close frame instead of the response
  ShortHeader,            // a message whose header length runs past its end
  SizeMismatch,           // the response's `size` is one more than its body
  SecondChallenge,        // (Ticket) another web challenge comes first
  FailedChallenge,        // (Ticket) the challenge result says "not passed"
  DuplicateAttribute,     // (Bootstrap) "address" twice
  MistypedAttribute,      // (Bootstrap) "account_region" as a signed value
  Silence,                // the request is not answered at all
};

// The scenario with one fault switched on in one phase.
Scenario with_fault(Scenario scenario, Phase phase, Fault fault);

// Makes the web challenge of the challenge logon name `address`.
void point_challenge_at(Scenario& scenario, const std::string& address);

// A slow sign-in: every logon, with stored credentials or through the web
// challenge, waits `pause` before the service says anything, so a user has
// time to cancel, reconnect and cancel again while it signs in.
void slow_sign_in(Scenario& scenario, std::chrono::milliseconds pause);

// Message bodies, shared by the standard tables and tests that edit rows.
std::string logon_result_body(const Account& account);
std::string challenge_body(const std::string& address);
std::string bootstrap_body(const Account& account);
std::string web_credentials_body(const std::string& credentials);

}  // namespace peers::game_service
