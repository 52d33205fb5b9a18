#pragma once

// The incoming dispatcher: the route of a record (first its slot, then its
// command) picks the decoder of its body; every route without a decoder of
// its own is decoded whole by the schema into IncomingMessage::Reflected.
// The dispatcher adds no text to a failure; the protocol's entry point adds
// the route context. Network thread only; no state between records.

#include <cstdint>
#include <span>

#include "bsn/bits.hpp"
#include "error/error.hpp"
#include "native/model/incoming_message.hpp"
#include "native/protocol/zo2_native_protocol.hpp"
#include "native/stream/routes.hpp"

namespace native::decode {

// What every route decoder is handed: the protocol (schema and resolved type
// ids), the reader at the first body bit, and the route's record type.
struct RouteInput {
  const protocol::Zo2NativeProtocol& protocol;
  bsn::BitReader& reader;
  std::uint32_t type_id;
};

using RouteDecoder = error::Result<model::IncomingMessage> (*)(const RouteInput&);

struct DispatchRow {
  std::uint8_t slot;
  std::uint8_t command;
  RouteDecoder decoder;

  constexpr DispatchRow(stream::Route route, RouteDecoder d) : slot(route.slot), command(route.command), decoder(d) {}
  constexpr DispatchRow(std::uint8_t s, std::uint8_t c, RouteDecoder d) : slot(s), command(c), decoder(d) {}
};

// The routes with a decoder of their own, by slot and then command.
std::span<const DispatchRow> dispatch_table();

// The decoder of a route, or null for the generic path.
RouteDecoder decoder_for(std::uint8_t slot, std::uint8_t command);

// The body of the route's record; the reader ends behind the last bit read.
error::Result<model::IncomingMessage> decode_incoming(std::uint8_t slot, std::uint8_t command, bsn::BitReader& reader,
                                                      const protocol::Zo2NativeProtocol& protocol,
                                                      std::uint32_t type_id);

// The generic path: the whole body as a value of the route's type.
error::Result<model::IncomingMessage> decode_generic(const RouteInput& input);

}  // namespace native::decode
