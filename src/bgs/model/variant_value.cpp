/*
 * Converts a wire Variant, a set of optional fields, into a VariantValue holding one alternative,
 * and renders such values for messages. Callers that need exactly one value must ask
 * present_field_count first, because take_value stops at the first field it finds. The alternative
 * indexes used here must match VariantKind, as kind_of is a plain cast of the index.
 */
#include "bgs/model/variant_value.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

namespace bgs::model {

namespace {

// Shortest decimal that reads back as the same double, never in exponent
// form, with at least one digit after the point: 2 -> "2.0", 1e21 -> "1000000000000000000000.0".
std::string float_text(double value) {
  // NaN and infinity are handled first, since the ".0" rule below would otherwise turn "inf" into
  // "inf.0".
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The longest fixed form is that of a tiny negative number and stays under 330 characters, so
  // 400 is enough and the error code needs no test.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text(buffer, result.ptr);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

// Each has_value() adds 0 or 1. A field left out here would let a Variant with two values pass as
// one.
int present_field_count(const protocol::Variant& v) {
  return v.bool_value.has_value() + v.int_value.has_value() + v.float_value.has_value() + v.string_value.has_value() +
         v.blob_value.has_value() + v.message_value.has_value() + v.fourcc_value.has_value() +
         v.uint_value.has_value() + v.entity_id_value.has_value();
}

// Alternatives are built by index because std::string and SecretBuffer each occur twice in the
// variant, so a type alone could not tell String from FourCc or Blob from Message.
std::optional<VariantValue> take_value(protocol::Variant&& v) {
  using std::in_place_index;
  if (v.bool_value) return VariantValue(in_place_index<0>, *v.bool_value);
  if (v.int_value) return VariantValue(in_place_index<1>, *v.int_value);
  if (v.float_value) return VariantValue(in_place_index<2>, *v.float_value);
  if (v.string_value) return VariantValue(in_place_index<3>, std::move(*v.string_value));
  if (v.blob_value) return VariantValue(in_place_index<4>, std::move(*v.blob_value));
  if (v.message_value) return VariantValue(in_place_index<5>, std::move(*v.message_value));
  if (v.fourcc_value) return VariantValue(in_place_index<6>, std::move(*v.fourcc_value));
  if (v.uint_value) return VariantValue(in_place_index<7>, *v.uint_value);
  if (v.entity_id_value) return VariantValue(in_place_index<8>, *v.entity_id_value);
  return std::nullopt;
}

std::string debug_text(const VariantValue& v) {
  switch (kind_of(v)) {
    case VariantKind::Bool: return fmt::format("Bool({})", std::get<0>(v));
    case VariantKind::Signed: return fmt::format("Signed({})", std::get<1>(v));
    case VariantKind::Float: return fmt::format("Float({})", float_text(std::get<2>(v)));
    case VariantKind::String: return "String(<suppressed>)";
    // Doubled braces are how fmt writes a literal brace; only the inner pair takes the size.
    case VariantKind::Blob: return fmt::format("Blob {{ length: {} }}", std::get<4>(v).size());
    case VariantKind::Message: return fmt::format("Message {{ length: {} }}", std::get<5>(v).size());
    case VariantKind::FourCc: return fmt::format("FourCc({})", quoted(std::get<6>(v)));
    case VariantKind::Unsigned: return fmt::format("Unsigned({})", std::get<7>(v));
    case VariantKind::EntityId: return "EntityId(<suppressed>)";
  }
  // Reached only when the variant lost its value to an exception: its index then casts to 255,
  // which matches no case.
  return {};
}

}  // namespace bgs::model
