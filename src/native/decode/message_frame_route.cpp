// Connection message frames (slot 1, command 13): payload, frame type and
// headers, in that wire order, each member decoded by the schema.

#include "bsn/codec.hpp"
#include "error/try.hpp"
#include "native/decode/primitives.hpp"
#include "native/decode/route_decoders.hpp"
#include "native/decode/route_schema.hpp"

namespace native::decode {

namespace {

error::Error protocol_error(const char* text) { return error::Error::native_protocol(text); }

}  // namespace

RouteResult route_message_frame(const RouteInput& input) {
  const auto& protocol = input.protocol;
  const auto [payload_type, frame_type_type, headers_type] = TRY(protocol.routes().message_frame);

  model::ConnectionMessageFrame frame;
  auto payload = TRY(bsn::BsnCodec::decode_from(protocol.metadata(), input.reader, payload_type));
  auto payload_bytes = TRY(value_bytes(std::move(payload), "message frame payload"));
  frame.payload = std::move(payload_bytes);

  auto frame_type = TRY(bsn::BsnCodec::decode_from(protocol.metadata(), input.reader, frame_type_type));
  auto frame_type_number = TRY(value_integer(std::move(frame_type), "message frame type"));
  frame.frame_type = frame_type_number;

  auto headers = TRY(bsn::BsnCodec::decode_from(protocol.metadata(), input.reader, headers_type));
  const auto* list = headers.as_array();
  if (list == nullptr) return error::fail(protocol_error("message frame headers are not an array"));
  frame.headers.reserve(list->size());
  // The decoded list is this function's own: its structs are moved, not copied.
  for (const bsn::BsnValue& header : *list) {
    const auto* s = header.as_struct();
    if (s == nullptr) return error::fail(protocol_error("message frame header is not a struct"));
    frame.headers.push_back(std::move(*const_cast<bsn::BsnStruct*>(s)));
  }
  return model::make_incoming<model::IncomingKind::MessageFrame>(std::move(frame));
}

}  // namespace native::decode
