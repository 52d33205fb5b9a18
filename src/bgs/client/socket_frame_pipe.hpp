#pragma once

// The frame pipe over the TLS WebSocket: BGS framing on top of a socket that
// moves whole binary messages. The session driver wraps each connected
// socket in one and hands it to the client.

#include <cstdint>
#include <memory>
#include <span>

#include "bgs/client/frame_pipe.hpp"
#include "error/error.hpp"
#include "wire/websocket/bgs_socket.hpp"

namespace bgs::client {

class SocketFramePipe final : public FramePipe {
 public:
  explicit SocketFramePipe(std::unique_ptr<wire::websocket::BgsSocket> socket);

  // Network thread only. Encodes the frame and sends it as one message.
  error::Result<void> send_bgs(const protocol::Header& header, std::span<const std::uint8_t> body) override;

  // Network thread only. The next binary message, split and checked as a
  // frame; the socket's errors are passed on unchanged.
  error::Result<BgsFrame> receive_bgs() override;

  // Network thread only. The socket's close.
  error::Result<void> close() override;

 private:
  std::unique_ptr<wire::websocket::BgsSocket> socket_;
};

}  // namespace bgs::client
