#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "bgs/client/frame_pipe.hpp"
#include "bgs/client/web_login_handler.hpp"
#include "bgs/model/bootstrap.hpp"
#include "bgs/model/logon_session.hpp"
#include "bgs/model/secret_bytes.hpp"
#include "bgs/protocol/connection.hpp"
#include "bgs/protocol/header.hpp"
#include "error/error.hpp"

namespace bgs::client {

// The header of every request of the client: exactly service_id 0, the
// method, the token and the service hash.
// Example: request_header(0x65446991, 1, 0) encodes as
// 08 00 10 01 18 00 5D 91 69 44 65.
protocol::Header request_header(std::uint32_t service_hash, std::uint32_t method_id, std::uint32_t token);

// The Game Service remote-procedure session over one frame pipe. It numbers
// requests, opens the session with a bindless Connect, answers the server's
// echo requests itself, insists that the next frame after the echoes is the
// answer to the request just sent, and turns a non-zero status into an
// error. Owned and used by the network thread only; takes no locks.
class BgsClient {
 public:
  // Network thread only. Takes over a connected pipe; not established yet,
  // next token 1.
  explicit BgsClient(std::unique_ptr<FramePipe> socket);
  // Network thread only. Closes the pipe quietly when still established.
  ~BgsClient();
  BgsClient(BgsClient&&) noexcept = default;
  BgsClient(const BgsClient&) = delete;
  BgsClient& operator=(const BgsClient&) = delete;
  BgsClient& operator=(BgsClient&&) = delete;

  // Network thread only. ConnectionService Connect with token 0 (the counter
  // is not touched); the very next frame must be its response.
  error::Result<protocol::ConnectResponse> establish();

  // Network thread only. Tokens run 1 to 4294967294; the largest u32 is
  // never handed out ("BGS request token exhausted").
  error::Result<std::uint32_t> next_request_token();

  // Network thread only. The next frame that is not an echo request; echo
  // requests met on the way are answered.
  error::Result<BgsFrame> receive_application_frame();

  // Network thread only. The response to the request just sent with
  // `token`, checked for its status. Sends nothing itself.
  error::Result<BgsFrame> call(std::uint32_t token, std::string_view label);

  // Network thread only. Sends a counted request: `request_header` and the
  // encoded body.
  error::Result<void> send_request(std::uint32_t service_hash, std::uint32_t method_id, std::uint32_t token,
                                   std::span<const std::uint8_t> body);

  // Network thread only. Logs on to the AuthenticationService: sends the
  // logon request (carrying the stored web credentials when given) and reads
  // the service's callbacks until the logon response, a logon result and,
  // after a web challenge, the response to the ticket have all arrived. A web
  // challenge whose address is on a subdomain of `account_host` is answered
  // with the ticket `web_login` returns; a second one fails the logon.
  error::Result<model::LogonSession> authenticate(std::optional<std::span<const std::uint8_t>> cached_web_credentials,
                                                  WebLoginHandler& web_login, std::string_view account_host);

  // Network thread only. Asks for reusable web credentials (method 8).
  error::Result<model::SecretBytes> generate_web_credentials();

  // Network thread only. Sends the GameUtilities front request built from
  // the logon and decodes its answer into the chat server bootstrap.
  error::Result<model::Zo2Bootstrap> process_client_request(const model::LogonSession& logon);

  // Network thread only. Marks the client closed (also when the pipe fails
  // to close) and closes the pipe.
  error::Result<void> close();

  bool established() const { return established_; }

  // The precondition of every operation after establish: fails with
  // "establish must succeed before {operation}" when not established.
  error::Result<void> require_established(std::string_view operation) const;

 private:
  friend struct BgsClientTestAccess;

  std::unique_ptr<FramePipe> socket_;
  std::uint32_t next_token_ = 1;
  bool established_ = false;
};

}  // namespace bgs::client
