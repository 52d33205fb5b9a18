/*
 * Reads single field values for FieldReader on top of the wire Reader. Each read first compares
 * the key's wire type with the expected one, then takes the value from the shared reader, and a
 * failure gains the message and field name on its way out. The repeated readers charge the decode
 * budget before they store an element, so one that exceeds it is not added.
 */
#include "error/try.hpp"
#include "metadata/utf8.hpp"
#include "wire/fields.hpp"

#include <fmt/format.h>

namespace wire {

using error::fail;
using error::Result;

// Runs before any byte of the value is read, so on a mismatch the reader still stands right after
// the key.
Result<void> FieldReader::expect(std::string_view name, WireType type) const {
  if (key_.type == type) return {};
  return fail(context(decode_error(fmt::format("invalid wire type: expected {}, found {}", wire_type_name(type),
                                               wire_type_name(key_.type))),
                      name));
}

Result<std::uint64_t> FieldReader::varint(std::string_view name) {
  TRY(expect(name, WireType::Varint));
  auto v = reader_.read_varint();
  if (!v) return fail(context(v.error(), name));
  return v;
}

Result<std::uint64_t> FieldReader::fixed64_bits(std::string_view name) {
  TRY(expect(name, WireType::Fixed64));
  auto v = reader_.read_fixed64();
  if (!v) return fail(context(v.error(), name));
  return v;
}

Result<std::span<const std::uint8_t>> FieldReader::length_delimited(std::string_view name) {
  TRY(expect(name, WireType::LengthDelimited));
  auto data = reader_.read_length_delimited();
  if (!data) return fail(context(data.error(), name));
  return data;
}

Result<std::span<const std::uint8_t>> FieldReader::text(std::string_view name) {
  auto data = TRY(length_delimited(name));
  if (!metadata::utf8::is_valid(data)) {
    return fail(context(decode_error("invalid string value: data is not UTF-8 encoded"), name));
  }
  return data;
}

Result<void> FieldReader::charge(std::string_view name, std::size_t elements, std::size_t bytes) {
  if (auto charged = reader_.charge(elements, bytes); !charged) return fail(context(charged.error(), name));
  return {};
}

Result<void> FieldReader::repeated_string(std::string_view name, std::vector<std::string>& dest) {
  auto data = TRY(text(name));
  // Counts the string object as well as its text, so that many empty strings still use up the
  // budget.
  TRY(charge(name, 1, sizeof(std::string) + data.size()));
  dest.emplace_back(data.begin(), data.end());
  return {};
}

Result<void> FieldReader::repeated_uint32(std::string_view name, std::vector<std::uint32_t>& dest) {
  // An unpacked element. Any type other than a varint is refused by varint(), whose error then
  // names varint as the expected type.
  if (key_.type != WireType::LengthDelimited) {
    auto v = TRY(varint(name));
    TRY(charge(name, 1, sizeof(std::uint32_t)));
    dest.push_back(static_cast<std::uint32_t>(v));
    return {};
  }
  auto data = TRY(length_delimited(name));
  // Reads only the packed payload, with the outer reader's budget so that its elements count
  // towards the same totals. The depth stays the same because a packed run is not a nested
  // message.
  Reader packed(data, reader_.depth(), reader_.budget());
  while (!packed.at_end()) {
    auto v = packed.read_varint();
    if (!v) return fail(context(v.error(), name));
    // Charged per element because packed data grows in memory: the three bytes 01 02 03 cost 3
    // elements and 12 bytes. Elements stored before a failure stay in dest.
    TRY(charge(name, 1, sizeof(std::uint32_t)));
    dest.push_back(static_cast<std::uint32_t>(*v));
  }
  return {};
}

}  // namespace wire
