// The entry point of incoming decoding. Records without a decoder of their
// own are decoded whole by the schema and delivered as Reflected values.

#include <fmt/format.h>

#include "bsn/codec.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace native::protocol {

error::Result<std::pair<std::uint32_t, model::IncomingMessage>>
Zo2NativeProtocol::decode_incoming_from(bsn::BitReader& reader,
                                        const stream::RecordRoute& route) const {
  if (!route.slot) {
    return error::fail(error::Error::native_protocol("native server record has no service slot"));
  }
  auto type_id = incoming_type(*route.slot, route.command);
  if (!type_id) return error::fail(type_id.error());
  const std::uint64_t start = reader.position();
  auto value = bsn::BsnCodec::decode_from(metadata_, reader, *type_id);
  if (value) return std::pair{*type_id, model::IncomingMessage(model::Reflected{std::move(*value)})};

  error::Error failure = std::move(value.error());
  if (!failure.is(error::ErrorKind::Bsn) && !failure.is(error::ErrorKind::NativeProtocol)) {
    return error::fail(std::move(failure));
  }
  const std::uint64_t advanced = reader.position() > start ? reader.position() - start : 0;
  const std::string text =
      fmt::format("{}; native route slot={} command={}, root {} (#{}), payload bits 0..{}",
                  failure.text(), *route.slot, route.command,
                  bsn::BsnCodec::type_name(metadata_, *type_id), *type_id, advanced);
  return error::fail(failure.is(error::ErrorKind::Bsn) ? error::Error::bsn(text)
                                                       : error::Error::native_protocol(text));
}

}  // namespace native::protocol
