// The logon: one request, then the service's callbacks until the logon is
// complete, with at most one web challenge answered on the way.

#include <fmt/format.h>

#include "bgs/client/bgs_client.hpp"
#include "bgs/client/optional_text.hpp"
#include "bgs/client/services.hpp"
#include "bgs/client/status.hpp"
#include "bgs/model/challenge_url.hpp"
#include "bgs/model/logon_request.hpp"
#include "bgs/protocol/authentication.hpp"
#include "bgs/protocol/codec.hpp"
#include "error/try.hpp"

namespace bgs::client {

using error::Error;
using error::fail;
using error::Result;
namespace v1 = protocol::authentication::v1;

namespace {

constexpr std::string_view kLabel = "authentication RPC";

// The state of one logon; dropped when `authenticate` returns, which wipes a
// session key still held.
struct LogonState {
  std::uint32_t logon_token = 0;
  bool logon_answered = false;
  std::optional<model::LogonSession> session;
  bool challenge_answered = false;
  std::uint32_t verification_token = 0;
  bool verification_answered = false;

  bool complete() const { return logon_answered && session && (!challenge_answered || verification_answered); }
};

Error unexpected_callback(const protocol::Header& h) {
  return Error::server_rejected(fmt::format("unexpected authentication callback service={} method={}",
                                            optional_text(h.service_hash), optional_text(h.method_id)));
}

// Network thread only. Checks the challenge's address, waits for the ticket
// and sends it back as a new request (method 7). The ticket is wiped when it
// goes out of scope, on success and on every failure alike.
Result<void> answer_web_challenge(BgsClient& client, LogonState& state, std::span<const std::uint8_t> body,
                                  WebLoginHandler& web_login, std::string_view account_host) {
  if (state.challenge_answered) {
    return fail(Error::server_rejected("Battle.net issued more than one web challenge"));
  }
  auto request = TRY(protocol::decode<v1::ChallengeExternalRequest>(body));
  auto address = TRY(model::challenge_url(request, account_host));
  auto ticket = TRY(web_login.web_login(address));

  auto token = TRY(client.next_request_token());
  v1::VerifyWebCredentialsRequest verify;
  const auto bytes = ticket.expose();
  verify.ticket.assign(bytes.begin(), bytes.end());
  TRY(client.send_request(kAuthenticationService, kVerifyWebCredentialsMethod, token, protocol::encode(verify)));
  state.challenge_answered = true;
  state.verification_token = token;
  return {};
}

// Network thread only. One frame of the logon, by the table of responses and
// callbacks; callbacks are never answered with a response.
Result<void> handle_frame(BgsClient& client, LogonState& state, const BgsFrame& frame, WebLoginHandler& web_login,
                          std::string_view account_host) {
  const auto& h = frame.header;
  if (h.service_id == kResponseServiceId) {
    // Every response is checked, whatever it answers; bodies are not read.
    TRY(ensure_status_ok(h, kLabel));
    if (h.token == state.logon_token) {
      state.logon_answered = true;
    } else if (state.challenge_answered && h.token == state.verification_token) {
      state.verification_answered = true;
    }
    return {};
  }
  if (!h.service_hash || !h.method_id) return fail(unexpected_callback(h));

  const std::uint32_t method = *h.method_id;
  if (*h.service_hash == kChallengeCallbacks) {
    if (method == kExternalChallengeCallback) {
      return answer_web_challenge(client, state, frame.body, web_login, account_host);
    }
    if (method == kChallengeResultCallback) {
      auto result = TRY(protocol::decode<v1::ChallengeExternalResult>(frame.body));
      if (result.passed == false) {
        return fail(Error::server_rejected("Battle.net rejected the external challenge"));
      }
      return {};
    }
  } else if (*h.service_hash == kLogonCallbacks) {
    switch (method) {
      case kLogonCompleteCallback: {
        auto result = TRY(protocol::decode<v1::LogonResult>(frame.body));
        auto session = TRY(model::LogonSession::try_from(std::move(result)));
        state.session = std::move(session);  // an earlier session's key is wiped here
        return {};
      }
      case kLogonUpdateCallback: {
        auto update = TRY(protocol::decode<v1::LogonUpdateRequest>(frame.body));
        if (update.error_code != 0) {
          return fail(Error::server_rejected(fmt::format("Battle.net logon update failed: {}", update.error_code)));
        }
        return {};
      }
      case kGameAccountSelectedCallback: {
        // Decoded so a malformed one fails the logon; the selection itself
        // plays no part (the bootstrap uses the first game account).
        auto selected = TRY(protocol::decode<v1::GameAccountSelectedRequest>(frame.body));
        if (selected.result != 0) {
          return fail(
              Error::server_rejected(fmt::format("Battle.net game-account selection failed: {}", selected.result)));
        }
        return {};
      }
      case 11:
      case 12:
      case 13: return {};
      default: break;
    }
  }
  return fail(unexpected_callback(h));
}

}  // namespace

Result<model::LogonSession> BgsClient::authenticate(std::optional<std::span<const std::uint8_t>> cached_web_credentials,
                                                    WebLoginHandler& web_login, std::string_view account_host) {
  TRY(require_established("authenticate"));
  const auto request = model::default_logon_request(cached_web_credentials);
  auto token = TRY(next_request_token());
  TRY(send_request(kAuthenticationService, kLogonMethod, token, protocol::encode(request)));

  LogonState state;
  state.logon_token = token;
  for (;;) {
    auto frame = TRY(receive_application_frame());
    TRY(handle_frame(*this, state, frame, web_login, account_host));
    // Frames after completion are left for the next request to read.
    if (state.complete()) return std::move(*state.session);
  }
}

}  // namespace bgs::client
