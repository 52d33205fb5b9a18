#pragma once

// The byte pipe under the Game Service client: one TCP connection, TLS with
// peer verification, and a WebSocket that carries one BGS frame per binary
// message. It moves whole messages and leaves their framing to the Game
// Service layer (bgs::client::SocketFramePipe). The WebSocket library stays
// inside bgs_socket.cpp (it is heavy to compile); this header is plain.

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <stop_token>
#include <string_view>

#include "error/error.hpp"
#include "wire/name_resolver.hpp"
#include "wire/websocket/frame_sink.hpp"

namespace wire::websocket {

class BgsSocket final {
 public:
  // Network thread only. Resolves `host` with `resolver`, connects to the
  // first address only, runs TLS (the system's trust, SNI and a host-name
  // check; never switched off) and the WebSocket handshake for "/" asking
  // for the one sub-protocol `subprotocol`, which the answer must name
  // exactly. `timeout` bounds each step (the name's resolution among them)
  // and later each send, and each wait without data for a frame; it must
  // not be zero. Once `abandon` is stopped (from any thread) the session is
  // given up: the resolution or step in hand ends at once, and this and
  // every later step fail with `Error::Transport` "BGS websocket abandoned
  // …", sending nothing more.
  static error::Result<std::unique_ptr<BgsSocket>> connect(std::string_view host, std::uint16_t port,
                                                           std::chrono::milliseconds timeout,
                                                           std::string_view subprotocol,
                                                           const NameResolver& resolver = system_resolver(),
                                                           std::stop_token abandon = {});

  // Network thread only. Releases the TLS session and closes the socket
  // without sending anything.
  ~BgsSocket();
  BgsSocket(const BgsSocket&) = delete;
  BgsSocket& operator=(const BgsSocket&) = delete;

  // Network thread only. `message` (one whole encoded frame) as one binary
  // message in one WebSocket frame.
  error::Result<void> send_frame(std::span<const std::uint8_t> message);

  // Network thread only. Hands the next binary message to `sink` and returns
  // what the sink returns; pings are answered and pongs dropped on the way. A
  // text message, a close frame (answered, without waiting for the end of
  // TLS) or silence for the time-out end the wait with an error and leave the
  // sink untouched; after a time-out the connection can still be closed with
  // our close frame.
  error::Result<void> receive_frame(FrameSink& sink);

  // Network thread only. Sends a close frame without status code when the
  // connection is still open; does not wait for the peer's close.
  error::Result<void> close();

 private:
  struct Impl;
  explicit BgsSocket(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> impl_;
};

}  // namespace wire::websocket
