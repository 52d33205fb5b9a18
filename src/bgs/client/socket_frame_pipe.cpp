#include "bgs/client/socket_frame_pipe.hpp"

#include <optional>

#include "error/try.hpp"
#include "wire/websocket/frame_sink.hpp"

namespace bgs::client {

namespace {

// Decodes the message while it is still in the socket's buffer; the frame's
// body is copied into a wiping buffer of its own.
class FrameDecoder final : public wire::websocket::FrameSink {
 public:
  error::Result<void> take_frame(std::span<const std::uint8_t> message) override {
    frame = TRY(decode_frame(message));
    return {};
  }

  std::optional<BgsFrame> frame;
};

}  // namespace

SocketFramePipe::SocketFramePipe(std::unique_ptr<wire::websocket::BgsSocket> socket) : socket_(std::move(socket)) {}

error::Result<void> SocketFramePipe::send_bgs(const protocol::Header& header, std::span<const std::uint8_t> body) {
  const auto message = TRY(encode_frame(header, body));
  return socket_->send_frame(message);
}

error::Result<BgsFrame> SocketFramePipe::receive_bgs() {
  FrameDecoder decoder;
  TRY(socket_->receive_frame(decoder));
  return std::move(*decoder.frame);
}

error::Result<void> SocketFramePipe::close() { return socket_->close(); }

}  // namespace bgs::client
