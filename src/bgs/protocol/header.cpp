/*
 * Encodes and decodes the frame header and the messages nested in it: error entries, object
 * addresses and fanout targets. Each type has a template for writing and a switch for reading, and
 * a field's number and wire type must match in both. The template serves the Sizer and the Writer
 * alike, so a field added there reaches both passes. Members that are always sent are written
 * without a test, while optional ones depend on their presence.
 */
#include "bgs/protocol/header.hpp"

#include "wire/fields.hpp"

namespace bgs::protocol {

using error::Result;
using wire::FieldReader;

namespace {

// The host is written even when it is all zero. Example: label 1 and epoch 2 without an object_id
// encode as 0A 04 08 01 10 02.
template <class Sink>
void fields(Sink& out, const ObjectAddress& m) {
  out.message(1, m.host);
  wire::optional_varint(out, 2, m.object_id);
}

// No field is conditional, so a default ErrorInfo still takes 14 bytes: 0A 06 0A 04 08 00 10 00 10
// 00 18 00 20 00.
template <class Sink>
void fields(Sink& out, const ErrorInfo& m) {
  out.message(1, m.object_address);
  out.varint(2, m.status);
  // As a varint, the hash varies in length. Example: 0x65446991 is written as 18 91 D3 91 AA 06.
  out.varint(3, m.service_hash);
  out.varint(4, m.method_id);
}

template <class Sink>
void fields(Sink& out, const FanoutTarget& m) {
  if (m.client_id) out.string(1, *m.client_id);
  // An empty key that is present is still written, as 12 00, which keeps it distinct from an
  // absent one.
  if (m.key) out.bytes(2, *m.key);
  wire::optional_varint(out, 3, m.object_id);
}

// Fields go out in ascending number order, which the byte example beside the struct relies on. A
// response's service_id of 254 needs a two-byte varint: 08 FE 01.
template <class Sink>
void fields(Sink& out, const Header& m) {
  out.varint(1, m.service_id);
  wire::optional_varint(out, 2, m.method_id);
  out.varint(3, m.token);
  wire::optional_varint(out, 4, m.object_id);
  wire::optional_varint(out, 5, m.size);
  wire::optional_varint(out, 6, m.status);
  // Repeated members write one keyed entry per element, so an empty vector leaves no trace in the
  // header.
  for (const auto& e : m.error) out.message(7, e);
  wire::optional_varint(out, 8, m.timeout);
  wire::optional_bool(out, 9, m.is_response);
  for (const auto& p : m.forward_targets) out.message(10, p);
  // Wire type 5 gives the key 11 << 3 | 5 = 5D, followed by four little-endian bytes whatever the
  // hash value.
  if (m.service_hash) out.fixed32(11, *m.service_hash);
  if (m.client_id) out.string(13, *m.client_id);
  for (const auto& t : m.fanout_target) out.message(14, t);
  for (const auto& s : m.client_id_fanout_target) out.string(15, s);
  if (m.client_record) out.bytes(16, *m.client_record);
}

}  // namespace

void encode_fields(wire::Sizer& out, const ObjectAddress& m) { fields(out, m); }
void encode_fields(wire::Writer& out, const ObjectAddress& m) { fields(out, m); }
void encode_fields(wire::Sizer& out, const ErrorInfo& m) { fields(out, m); }
void encode_fields(wire::Writer& out, const ErrorInfo& m) { fields(out, m); }
void encode_fields(wire::Sizer& out, const FanoutTarget& m) { fields(out, m); }
void encode_fields(wire::Writer& out, const FanoutTarget& m) { fields(out, m); }
void encode_fields(wire::Sizer& out, const Header& m) { fields(out, m); }
void encode_fields(wire::Writer& out, const Header& m) { fields(out, m); }

Result<void> merge_from(wire::Reader& in, ObjectAddress& m) {
  return wire::read_fields(in, "ObjectAddress", [&](FieldReader& f) -> Result<void> {
    switch (f.number()) {
      case 1: return f.message("host", m.host);
      case 2: return f.uint64("object_id", m.object_id);
      default: return f.skip();
    }
  });
}

Result<void> merge_from(wire::Reader& in, ErrorInfo& m) {
  return wire::read_fields(in, "ErrorInfo", [&](FieldReader& f) -> Result<void> {
    switch (f.number()) {
      case 1: return f.message("object_address", m.object_address);
      case 2: return f.uint32("status", m.status);
      // This must stay a varint read; the header's own service_hash below is read as fixed32.
      case 3: return f.uint32("service_hash", m.service_hash);
      case 4: return f.uint32("method_id", m.method_id);
      default: return f.skip();
    }
  });
}

Result<void> merge_from(wire::Reader& in, FanoutTarget& m) {
  return wire::read_fields(in, "FanoutTarget", [&](FieldReader& f) -> Result<void> {
    switch (f.number()) {
      case 1: return f.string("client_id", m.client_id);
      case 2: return f.bytes("key", m.key);
      case 3: return f.uint64("object_id", m.object_id);
      default: return f.skip();
    }
  });
}

Result<void> merge_from(wire::Reader& in, Header& m) {
  return wire::read_fields(in, "Header", [&](FieldReader& f) -> Result<void> {
    switch (f.number()) {
      case 1: return f.uint32("service_id", m.service_id);
      case 2: return f.uint32("method_id", m.method_id);
      case 3: return f.uint32("token", m.token);
      case 4: return f.uint64("object_id", m.object_id);
      case 5: return f.uint32("size", m.size);
      case 6: return f.uint32("status", m.status);
      case 7: return f.repeated_message("error", m.error);
      case 8: return f.uint64("timeout", m.timeout);
      case 9: return f.boolean("is_response", m.is_response);
      case 10: return f.repeated_message("forward_targets", m.forward_targets);
      case 11: return f.fixed32("service_hash", m.service_hash);
      // Number 12 has no case, so it falls to the default and is skipped.
      case 13: return f.string("client_id", m.client_id);
      case 14: return f.repeated_message("fanout_target", m.fanout_target);
      case 15: return f.repeated_string("client_id_fanout_target", m.client_id_fanout_target);
      case 16: return f.bytes("client_record", m.client_record);
      default: return f.skip();
    }
  });
}

}  // namespace bgs::protocol
