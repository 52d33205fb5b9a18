/*
 * Packs an encoded header and a body into one length-prefixed message, and splits such a message
 * again. Encoding runs the same field code twice, first into a Sizer to learn the header length,
 * then into a Writer over the space reserved from that figure, so both passes must see the same
 * header.
 */
#include "bgs/frame.hpp"

#include "bgs/protocol/codec.hpp"
#include "error/try.hpp"

namespace bgs {

using error::Error;
using error::fail;
using error::Result;

Result<model::SecretBuffer> encode_frame(const protocol::Header& header, std::span<const std::uint8_t> body) {
  wire::Sizer sizer;
  encode_fields(sizer, header);
  const std::size_t length = sizer.size();
  if (length >= 65536) return fail(Error::bgs("RPC header exceeds the 16-bit frame prefix"));

  model::SecretBuffer out(2 + length + body.size());
  // High byte first: a length of 300 is stored as 01 2C, and decode_frame rebuilds it as 1 * 256 +
  // 44.
  out[0] = static_cast<std::uint8_t>(length >> 8);
  out[1] = static_cast<std::uint8_t>(length);
  wire::Writer writer(std::span<std::uint8_t>(out.data() + 2, length + body.size()));
  encode_fields(writer, header);
  writer.raw(body);
  return out;
}

Result<BgsFrame> decode_frame(std::span<const std::uint8_t> message) {
  if (message.size() < 2) return fail(Error::bgs("BGS websocket message has no header prefix"));
  const std::size_t length = (static_cast<std::size_t>(message[0]) << 8) | message[1];
  // This must precede both subspan calls, whose offsets are undefined behaviour past the end.
  if (length == 0 || message.size() < 2 + length) {
    return fail(Error::bgs("BGS websocket header is truncated"));
  }
  auto header = TRY(protocol::decode<protocol::Header>(message.subspan(2, length)));
  auto body = message.subspan(2 + length);
  if (header.size && *header.size != body.size()) {
    return fail(Error::bgs("BGS websocket body length mismatch"));
  }
  return BgsFrame{std::move(header), model::SecretBuffer(body.begin(), body.end())};
}

}  // namespace bgs
