/*
 * Encodes and decodes the two identifier types that the other messages embed. Neither has optional
 * members, so zero values are written too.
 */
#include "bgs/protocol/ids.hpp"

#include "wire/fields.hpp"

namespace bgs::protocol {

namespace {

// Each half costs a key byte (09, then 11) and eight value bytes, which gives 2 * 9 = 18.
template <class Sink>
void fields(Sink& out, const EntityId& m) {
  out.fixed64(1, m.high);
  out.fixed64(2, m.low);
}

// Varints make the length vary from 4 to 12 bytes. Example: label 300 and epoch 1 encode as 08 AC
// 02 10 01.
template <class Sink>
void fields(Sink& out, const ProcessId& m) {
  out.varint(1, m.label);
  out.varint(2, m.epoch);
}

}  // namespace

void encode_fields(wire::Sizer& out, const EntityId& m) { fields(out, m); }
void encode_fields(wire::Writer& out, const EntityId& m) { fields(out, m); }
void encode_fields(wire::Sizer& out, const ProcessId& m) { fields(out, m); }
void encode_fields(wire::Writer& out, const ProcessId& m) { fields(out, m); }

// A half that is not on the wire leaves its member untouched, so a fresh EntityId keeps 0 there.
error::Result<void> merge_from(wire::Reader& in, EntityId& m) {
  return wire::read_fields(in, "EntityId", [&](wire::FieldReader& f) -> error::Result<void> {
    switch (f.number()) {
      case 1: return f.fixed64("high", m.high);
      case 2: return f.fixed64("low", m.low);
      default: return f.skip();
    }
  });
}

error::Result<void> merge_from(wire::Reader& in, ProcessId& m) {
  return wire::read_fields(in, "ProcessId", [&](wire::FieldReader& f) -> error::Result<void> {
    switch (f.number()) {
      case 1: return f.uint32("label", m.label);
      case 2: return f.uint32("epoch", m.epoch);
      default: return f.skip();
    }
  });
}

}  // namespace bgs::protocol
