/*
 * Encodes the connect request and the echo answer, and decodes the connect response with its
 * nested parts and the server's echo request. Each outgoing message has one field template that
 * runs unchanged against a Sizer and a Writer, so both sinks see the same fields in the same
 * order. Incoming messages are dispatched by field number, and each case hands the reader the
 * member to fill.
 */
#include "bgs/protocol/connection.hpp"

#include "wire/fields.hpp"

namespace bgs::protocol {

using error::Result;
using wire::FieldReader;

namespace {

template <class Sink>
void fields(Sink& out, const ConnectRequest& m) {
  // The key is 3 << 3 with wire type 0, so 18 in hex, and true follows as 01. No condition guards
  // the call, so the field goes out whatever its value.
  out.boolean(3, m.use_bindless_rpc);
}

template <class Sink>
void fields(Sink& out, const EchoResponse& m) {
  // Presence decides, not value: a time of 0 is still sent as 09 and eight zero bytes, and a
  // present but empty payload as 12 00.
  if (m.time) out.fixed64(1, *m.time);
  if (m.payload) out.bytes(2, *m.payload);
}

}  // namespace

void encode_fields(wire::Sizer& out, const ConnectRequest& m) { fields(out, m); }
void encode_fields(wire::Writer& out, const ConnectRequest& m) { fields(out, m); }
void encode_fields(wire::Sizer& out, const EchoResponse& m) { fields(out, m); }
void encode_fields(wire::Writer& out, const EchoResponse& m) { fields(out, m); }

Result<void> merge_from(wire::Reader& in, BindResponse& m) {
  return wire::read_fields(in, "BindResponse", [&](FieldReader& f) -> Result<void> {
    switch (f.number()) {
      case 1: return f.repeated_uint32("imported_service_id", m.imported_service_id);
      // A number without a case is stepped over, so an additional field from the server does not
      // by itself fail the decoding.
      default: return f.skip();
    }
  });
}

Result<void> merge_from(wire::Reader& in, ContentHandle& m) {
  return wire::read_fields(in, "ContentHandle", [&](FieldReader& f) -> Result<void> {
    switch (f.number()) {
      case 1: return f.fixed32("region", m.region);
      case 2: return f.fixed32("usage", m.usage);
      case 3: return f.bytes("hash", m.hash);
      case 4: return f.string("proto_url", m.proto_url);
      default: return f.skip();
    }
  });
}

Result<void> merge_from(wire::Reader& in, ConnectionMeteringContentHandles& m) {
  return wire::read_fields(in, "ConnectionMeteringContentHandles", [&](FieldReader& f) -> Result<void> {
    switch (f.number()) {
      case 1: return f.repeated_message("content_handle", m.content_handle);
      default: return f.skip();
    }
  });
}

Result<void> merge_from(wire::Reader& in, ConnectResponse& m) {
  return wire::read_fields(in, "ConnectResponse", [&](FieldReader& f) -> Result<void> {
    switch (f.number()) {
      case 1: return f.message("server_id", m.server_id);
      case 2: return f.message("client_id", m.client_id);
      case 3: return f.uint32("bind_result", m.bind_result);
      case 4: return f.message("bind_response", m.bind_response);
      // Fields 5 and 8 share a type but fill separate members, so handles under key 2A stay apart
      // from those under key 42.
      case 5: return f.message("content_handle_array", m.content_handle_array);
      case 6: return f.uint64("server_time", m.server_time);
      case 7: return f.boolean("use_bindless_rpc", m.use_bindless_rpc);
      case 8: return f.message("binary_content_handle_array", m.binary_content_handle_array);
      default: return f.skip();
    }
  });
}

Result<void> merge_from(wire::Reader& in, EchoRequest& m) {
  return wire::read_fields(in, "EchoRequest", [&](FieldReader& f) -> Result<void> {
    switch (f.number()) {
      case 1: return f.fixed64("time", m.time);
      case 2: return f.boolean("network_only", m.network_only);
      // The payload is field 3 here but field 2 in EchoResponse, so its key changes from 1A to 12
      // when it is echoed.
      case 3: return f.bytes("payload", m.payload);
      case 4: return f.message("forward", m.forward);
      case 5: return f.string("forward_client_id", m.forward_client_id);
      default: return f.skip();
    }
  });
}

}  // namespace bgs::protocol
