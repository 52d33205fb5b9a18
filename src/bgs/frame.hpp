#pragma once

// The BGS frame: the payload of one binary WebSocket message, in both
// directions. 16-bit big-endian header length L (1 to 65535), the encoded
// `Header`, then the body up to the end of the message.

#include <cstdint>
#include <span>

#include "bgs/model/wiping_allocator.hpp"
#include "bgs/protocol/header.hpp"
#include "error/error.hpp"

namespace bgs {

// One received frame; the body is not decoded yet. It sits in a wiping
// buffer since logon and bootstrap answers carry keys.
struct BgsFrame {
  protocol::Header header;
  model::SecretBuffer body;
};

// The whole message for one frame, in one allocation of 2 + L + body bytes.
// Fails with `Error::Bgs` "RPC header exceeds the 16-bit frame prefix" when
// the header encodes to 65536 bytes or more.
// Example: header {service_id 0, token 0} and body 18 01 give
// 00 04 08 00 18 00 18 01.
error::Result<model::SecretBuffer> encode_frame(const protocol::Header& header, std::span<const std::uint8_t> body);

// Splits and checks one received binary message. Only the header's `size`
// is looked at: when present it must equal the body length.
// Example: 00 02 08 00 18 01 gives the header {service_id 0} and the body
// 18 01; 00 05 08 00 fails with "BGS websocket header is truncated".
error::Result<BgsFrame> decode_frame(std::span<const std::uint8_t> message);

}  // namespace bgs
