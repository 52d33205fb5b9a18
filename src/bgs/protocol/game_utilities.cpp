/*
 * Encodes the client's attribute request and decodes the attribute list that answers it. Variant
 * and Attribute work in both directions, so their field numbers appear twice, once in the template
 * and once in the switch, and the two places must agree. A request nests three levels deep:
 * ClientRequest holds attributes, and each attribute holds a name and a Variant.
 */
#include "bgs/protocol/game_utilities.hpp"

#include "wire/fields.hpp"

namespace bgs::protocol {

using error::Result;
using wire::FieldReader;

namespace {

// The tests are independent, so this template does not enforce a single value: each member that is
// set adds its own field. Numbering starts at 2; an int_value of 5 becomes 18 05.
template <class Sink>
void fields(Sink& out, const Variant& m) {
  wire::optional_bool(out, 2, m.bool_value);
  if (m.int_value) out.int64(3, *m.int_value);
  if (m.float_value) out.double_value(4, *m.float_value);
  if (m.string_value) out.string(5, *m.string_value);
  if (m.blob_value) out.bytes(6, *m.blob_value);
  if (m.message_value) out.bytes(7, *m.message_value);
  if (m.fourcc_value) out.string(8, *m.fourcc_value);
  wire::optional_varint(out, 9, m.uint_value);
  wire::optional_message(out, 10, m.entity_id_value);
}

// Both parts are written without a condition, so even an empty Variant leaves its key and a zero
// length. Example: name "a" with int_value 5 encodes as 0A 01 61 12 02 18 05.
template <class Sink>
void fields(Sink& out, const Attribute& m) {
  out.string(1, m.name);
  out.message(2, m.value);
}

template <class Sink>
void fields(Sink& out, const ClientInfo& m) {
  if (m.name) out.string(1, *m.name);
  wire::optional_bool(out, 2, m.enabled);
}

template <class Sink>
void fields(Sink& out, const ClientRequest& m) {
  // Every attribute gets its own key 0A and length, in vector order; an empty vector writes
  // nothing. The seven-byte attribute "a" above becomes 0A 07 and those seven bytes.
  for (const auto& a : m.attribute) out.message(1, a);
  wire::optional_message(out, 2, m.host);
  wire::optional_message(out, 3, m.account_id);
  wire::optional_message(out, 4, m.game_account_id);
  if (m.program) out.fixed32(5, *m.program);
  wire::optional_message(out, 6, m.client_info);
}

}  // namespace

void encode_fields(wire::Sizer& out, const Variant& m) { fields(out, m); }
void encode_fields(wire::Writer& out, const Variant& m) { fields(out, m); }
void encode_fields(wire::Sizer& out, const Attribute& m) { fields(out, m); }
void encode_fields(wire::Writer& out, const Attribute& m) { fields(out, m); }
void encode_fields(wire::Sizer& out, const ClientInfo& m) { fields(out, m); }
void encode_fields(wire::Writer& out, const ClientInfo& m) { fields(out, m); }
void encode_fields(wire::Sizer& out, const ClientRequest& m) { fields(out, m); }
void encode_fields(wire::Writer& out, const ClientRequest& m) { fields(out, m); }

// Several value fields in one message each fill their own member, so a caller should test the
// member it expects. An unlisted number, such as 1, is skipped.
Result<void> merge_from(wire::Reader& in, Variant& m) {
  return wire::read_fields(in, "Variant", [&](FieldReader& f) -> Result<void> {
    switch (f.number()) {
      case 2: return f.boolean("bool_value", m.bool_value);
      case 3: return f.int64("int_value", m.int_value);
      case 4: return f.double_value("float_value", m.float_value);
      case 5: return f.string("string_value", m.string_value);
      case 6: return f.bytes("blob_value", m.blob_value);
      case 7: return f.bytes("message_value", m.message_value);
      case 8: return f.string("fourcc_value", m.fourcc_value);
      case 9: return f.uint64("uint_value", m.uint_value);
      case 10: return f.message("entity_id_value", m.entity_id_value);
      default: return f.skip();
    }
  });
}

Result<void> merge_from(wire::Reader& in, Attribute& m) {
  return wire::read_fields(in, "Attribute", [&](FieldReader& f) -> Result<void> {
    switch (f.number()) {
      case 1: return f.string("name", m.name);
      case 2: return f.message("value", m.value);
      default: return f.skip();
    }
  });
}

Result<void> merge_from(wire::Reader& in, ClientResponse& m) {
  return wire::read_fields(in, "ClientResponse", [&](FieldReader& f) -> Result<void> {
    switch (f.number()) {
      // The names passed along become error context. A bad blob is reported from the inside out:
      // Variant blob_value, Attribute value, ClientResponse attribute.
      case 1: return f.repeated_message("attribute", m.attribute);
      default: return f.skip();
    }
  });
}

}  // namespace bgs::protocol
