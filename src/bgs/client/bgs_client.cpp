/*
 * Runs the numbered request and answer exchange of the session over the pipe. A caller takes a
 * token, sends a request under it and then reads frames until its answer arrives. The Connect
 * exchange reads the pipe directly, while later reads go through the loop that absorbs echo
 * requests. Sending and reading do not test the established flag themselves, so each operation
 * must call the precondition check first.
 */
#include "bgs/client/bgs_client.hpp"

#include <fmt/format.h>

#include <limits>
#include <optional>
#include <string>

#include "bgs/client/optional_text.hpp"
#include "bgs/client/services.hpp"
#include "bgs/client/status.hpp"
#include "bgs/protocol/codec.hpp"
#include "error/try.hpp"

namespace bgs::client {

using error::Error;
using error::fail;
using error::Result;

namespace {

constexpr std::string_view kConnectLabel = "ConnectionService.Connect";

// An absent service hash or method equals no constant, so such a frame is passed on to the caller.
bool is_echo_request(const protocol::Header& h) {
  return h.service_hash == kConnectionService && h.method_id == kEchoMethod && h.service_id != kResponseServiceId;
}

}  // namespace

protocol::Header request_header(std::uint32_t service_hash, std::uint32_t method_id, std::uint32_t token) {
  protocol::Header h;
  h.service_id = 0;
  h.method_id = method_id;
  h.token = token;
  h.service_hash = service_hash;
  return h;
}

BgsClient::BgsClient(std::unique_ptr<FramePipe> socket) : socket_(std::move(socket)) {}

BgsClient::~BgsClient() {
  // A moved-from client has a null pipe but keeps its copied flag, hence both tests. A destructor
  // cannot report the close error, so it is dropped.
  if (socket_ && established_) (void)socket_->close();
}

Result<protocol::ConnectResponse> BgsClient::establish() {
  const auto body = protocol::encode(protocol::ConnectRequest{});
  TRY(socket_->send_bgs(request_header(kConnectionService, kConnectMethod, 0), body));
  // The very next frame: an echo or callback arriving first fails the
  // establish instead of being answered.
  auto frame = TRY(socket_->receive_bgs());
  if (frame.header.service_id != kResponseServiceId || frame.header.token != 0) {
    return fail(Error::server_rejected(fmt::format("server did not answer {}", kConnectLabel)));
  }
  TRY(ensure_status_ok(frame.header, kConnectLabel));
  auto response = TRY(protocol::decode<protocol::ConnectResponse>(frame.body));
  // Set only after the status and body have passed, so a failed Connect leaves later operations
  // refused.
  established_ = true;
  return response;
}

Result<std::uint32_t> BgsClient::next_request_token() {
  // Tested before the increment, so the counter stays at 4294967295 instead of wrapping to 0, the
  // token of Connect.
  if (next_token_ == std::numeric_limits<std::uint32_t>::max()) {
    return fail(Error::bgs("BGS request token exhausted"));
  }
  return next_token_++;
}

Result<BgsFrame> BgsClient::receive_application_frame() {
  for (;;) {
    auto frame = TRY(socket_->receive_bgs());
    if (!is_echo_request(frame.header)) return frame;

    auto echo = TRY(protocol::decode<protocol::EchoRequest>(frame.body));
    protocol::Header reply;
    reply.service_id = kResponseServiceId;
    // The server's own token goes back unchanged; the client's counter plays no part in echoes.
    reply.token = frame.header.token;
    reply.status = 0;
    const auto body = protocol::encode(protocol::EchoResponse{echo.time, std::move(echo.payload)});
    TRY(socket_->send_bgs(reply, body));
  }
}

// Nothing is skipped while waiting: a callback left unread after the logon fails the next call.
// The token is compared before the status, so another request's failure is reported as a wrong
// token.
Result<BgsFrame> BgsClient::call(std::uint32_t token, std::string_view label) {
  auto frame = TRY(receive_application_frame());
  const auto& h = frame.header;
  if (h.service_id != kResponseServiceId) {
    return fail(Error::server_rejected(fmt::format("unexpected callback during {}: service={} method={}", label,
                                                   optional_text(h.service_hash), optional_text(h.method_id))));
  }
  if (h.token != token) {
    return fail(Error::server_rejected(fmt::format("unexpected response token during {}: {}", label, h.token)));
  }
  TRY(ensure_status_ok(h, label));
  return frame;
}

Result<void> BgsClient::send_request(std::uint32_t service_hash, std::uint32_t method_id, std::uint32_t token,
                                     std::span<const std::uint8_t> body) {
  return socket_->send_bgs(request_header(service_hash, method_id, token), body);
}

Result<void> BgsClient::close() {
  // Cleared first, so the destructor does not close the pipe again even when this close fails.
  established_ = false;
  return socket_->close();
}

Result<void> BgsClient::require_established(std::string_view operation) const {
  if (established_) return {};
  return fail(Error::server_rejected(fmt::format("establish must succeed before {}", operation)));
}

}  // namespace bgs::client
