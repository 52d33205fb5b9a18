#pragma once

// Where the WebSocket hands each binary message it receives. The socket knows
// nothing of what a message holds; the layer above decodes it in place, so
// the bytes are never copied out of the socket's wiping buffer undecoded.

#include <cstdint>
#include <span>

#include "error/error.hpp"

namespace wire::websocket {

class FrameSink {
 public:
  virtual ~FrameSink() = default;

  // Network thread only. Takes one whole binary message. The bytes are wiped
  // as soon as this returns, so whatever must outlive the call is copied
  // (into a wiping buffer when it may hold a secret). An error is passed on
  // unchanged to whoever asked the socket for the message.
  virtual error::Result<void> take_frame(std::span<const std::uint8_t> message) = 0;
};

}  // namespace wire::websocket
