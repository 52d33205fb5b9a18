#pragma once

#include <cstdint>
#include <span>

#include "bgs/frame.hpp"
#include "error/error.hpp"

namespace bgs::client {

// The pipe under the RPC client: one BGS frame per binary message, nothing
// of tokens or services. The TLS WebSocket implements it over the network,
// and tests script it in memory. Implementations encode and split frames
// with `bgs::encode_frame` and `bgs::decode_frame`.
class FramePipe {
 public:
  virtual ~FramePipe() = default;

  // Network thread only. Sends the header and the already encoded body as
  // one message and flushes it.
  virtual error::Result<void> send_bgs(const protocol::Header& header, std::span<const std::uint8_t> body) = 0;

  // Network thread only. Blocks for the next frame; each wait is bounded by
  // the pipe's own time-out, fixed when it was connected, and a wait that
  // runs out fails with `Error::WebSocket`.
  virtual error::Result<BgsFrame> receive_bgs() = 0;

  // Network thread only. Sends a close without status and flushes; does not
  // wait for the peer's close.
  virtual error::Result<void> close() = 0;
};

}  // namespace bgs::client
