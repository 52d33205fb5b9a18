// The entry point of incoming decoding: the route's type from the table,
// the body through the dispatcher, and the route context on a failure.

#include <fmt/format.h>

#include "bsn/codec.hpp"
#include "error/try.hpp"
#include "native/decode/dispatch.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace native::protocol {

error::Result<std::pair<std::uint32_t, model::IncomingMessage>> Zo2NativeProtocol::decode_incoming_from(
    bsn::BitReader& reader, const stream::RecordRoute& route) const {
  if (!route.slot) {
    return error::fail(error::Error::native_protocol("native server record has no service slot"));
  }
  auto type_id = TRY(incoming_type(*route.slot, route.command));
  const std::uint64_t start = reader.position();
  auto message = decode::decode_incoming(*route.slot, route.command, reader, *this, type_id);
  if (message) return std::pair{type_id, std::move(*message)};

  // A record still arriving passes through untouched, so the stream can
  // receive more and decode it again from its start.
  error::Error failure = std::move(message.error());
  if (!failure.is(error::ErrorKind::Bsn) && !failure.is(error::ErrorKind::NativeProtocol)) {
    return error::fail(std::move(failure));
  }
  const std::uint64_t advanced = reader.position() > start ? reader.position() - start : 0;
  const std::string text =
      fmt::format("{}; native route slot={} command={}, root {} (#{}), payload bits 0..{}", failure.text(), *route.slot,
                  route.command, bsn::BsnCodec::type_name(metadata_, type_id), type_id, advanced);
  return error::fail(failure.is(error::ErrorKind::Bsn) ? error::Error::bsn(text) : error::Error::native_protocol(text));
}

}  // namespace native::protocol
