#pragma once

// The byte pipe under the Game Service client: one TCP connection, TLS with
// peer verification, and a WebSocket that carries one BGS frame per binary
// message. The WebSocket library stays inside bgs_socket.cpp (it is heavy to
// compile); this header is plain.

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "bgs/client/frame_pipe.hpp"
#include "error/error.hpp"
#include "wire/name_resolver.hpp"

namespace wire::websocket {

class BgsSocket final : public bgs::client::FramePipe {
 public:
  // Network thread only. Resolves `host` with `resolver`, connects to the
  // first address only, runs TLS (the system's trust, SNI and a host-name
  // check; never switched off) and the WebSocket handshake for "/" asking
  // for the one sub-protocol `subprotocol`, which the answer must name
  // exactly. `timeout` bounds each step (the name's resolution among them)
  // and later each send, and each wait without data for a frame; it must
  // not be zero.
  static error::Result<std::unique_ptr<BgsSocket>> connect(std::string_view host, std::uint16_t port,
                                                           std::chrono::milliseconds timeout,
                                                           std::string_view subprotocol,
                                                           const NameResolver& resolver = system_resolver());

  // Network thread only. Releases the TLS session and closes the socket
  // without sending anything.
  ~BgsSocket() override;
  BgsSocket(const BgsSocket&) = delete;
  BgsSocket& operator=(const BgsSocket&) = delete;

  // Network thread only. One binary message, one WebSocket frame.
  error::Result<void> send_bgs(const bgs::protocol::Header& header, std::span<const std::uint8_t> body) override;

  // Network thread only. The next binary message as a frame; pings are
  // answered and pongs dropped on the way. A text message, a close frame
  // (answered, without waiting for the end of TLS) or silence for the
  // time-out end the wait with an error; after a time-out the connection can
  // still be closed with our close frame.
  error::Result<bgs::BgsFrame> receive_bgs() override;

  // Network thread only. Sends a close frame without status code when the
  // connection is still open; does not wait for the peer's close.
  error::Result<void> close() override;

 private:
  struct Impl;
  explicit BgsSocket(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> impl_;
};

}  // namespace wire::websocket
