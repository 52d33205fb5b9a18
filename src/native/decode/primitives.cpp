/*
 * Turns raw bits and decoded schema values into the plain numbers, texts and bytes that the record
 * decoders keep. Fixed-width fields and length-prefixed texts come straight from the bit cursor;
 * members described by the schema go through decode_member to the codec, and the result then goes
 * to a value reader. The value readers strip optionals through present_value, and the integer ones
 * check the range before they narrow. Reads advance the caller's cursor, so they must be made in
 * wire order, and nothing here rewinds it after a failure.
 */
#include "error/try.hpp"
#include "native/decode/primitives.hpp"

#include <fmt/format.h>

#include "bsn/codec.hpp"
#include "metadata/utf8.hpp"

namespace native::decode {

namespace {

using error::Int128;

error::Error protocol_error(std::string text) { return error::Error::native_protocol(std::move(text)); }

// Held as 128-bit numbers so that negative values and values above 2^64-1 compare correctly,
// without wrapping.
constexpr Int128 kU32Max = 0xFFFFFFFFLL;
constexpr Int128 kU64Max = static_cast<Int128>(UINT64_MAX);

}  // namespace

const bsn::BsnValue* present_value(const bsn::BsnValue& value) {
  const bsn::BsnValue* v = &value;
  // Peels one optional per turn and stops at the first value that is not one.
  while (const auto* optional = v->as_optional()) {
    if (!optional->has_value()) return nullptr;
    v = optional->get();
  }
  return v;
}

error::Result<std::int32_t> read_biased_i32(bsn::BitReader& reader) {
  auto raw = TRY(reader.read(32));
  // The subtraction is done in signed 64 bits, as an unsigned one would wrap for raw values below
  // 2^31. Raw 2147483653 gives 5.
  return static_cast<std::int32_t>(static_cast<std::int64_t>(raw) - (std::int64_t{1} << 31));
}

error::Result<std::uint16_t> read_u16(bsn::BitReader& reader) {
  auto raw = TRY(reader.read(16));
  return static_cast<std::uint16_t>(raw);
}

error::Result<std::uint32_t> read_u32(bsn::BitReader& reader) {
  auto raw = TRY(reader.read(32));
  return static_cast<std::uint32_t>(raw);
}

error::Result<std::string> read_text(bsn::BitReader& reader, const TextShape& shape) {
  auto length_field = TRY(reader.read(shape.length_bits));
  const std::uint64_t length = length_field + shape.bias;
  // Tested on the biased length: with kToonNameText a field of 98 gives 100 bytes and passes, 99
  // gives 101 and fails.
  if (length > shape.max_bytes) return error::fail(protocol_error("generated native string is too long"));
  auto bytes = TRY(reader.read_bytes(length, true));
  // Validity is settled first, so that the characters below are counted over well-formed text
  // only.
  if (!metadata::utf8::is_valid(bytes)) {
    return error::fail(protocol_error("generated native string is not UTF-8"));
  }
  // The byte limit alone is not enough: 30 ASCII letters fit the 100 bytes of kToonNameText but
  // exceed its 25 characters.
  if (metadata::utf8::characters(bytes) > shape.max_chars) {
    return error::fail(protocol_error("generated native string has too many characters"));
  }
  return std::string(bytes.begin(), bytes.end());
}

error::Result<Int128> value_integer(bsn::BsnValue value, std::string_view label) {
  const bsn::BsnValue* present = present_value(value);
  if (const auto* integer = present != nullptr ? present->as_integer() : nullptr) return *integer;
  return error::fail(protocol_error(fmt::format("{} is not an integer", label)));
}

error::Result<std::uint32_t> value_u32(bsn::BsnValue value, std::string_view label) {
  // Looks at the outermost value only, before any optional is unwrapped.
  if (const auto* code = value.as_four_cc()) return *code;
  auto integer = TRY(value_integer(std::move(value), label));
  // Must come before the cast, which would turn -1 into 4294967295.
  if (integer < 0 || integer > kU32Max) {
    return error::fail(protocol_error(fmt::format("{} is outside u32", label)));
  }
  return static_cast<std::uint32_t>(integer);
}

error::Result<std::uint64_t> value_toon_id(bsn::BsnValue value) {
  auto integer = TRY(value_integer(std::move(value), "toon id"));
  if (integer < 0 || integer > kU64Max) return error::fail(protocol_error("toon id is outside u64"));
  return static_cast<std::uint64_t>(integer);
}

error::Result<std::uint32_t> member_clan_id(const bsn::BsnValue& value) { return value_u32(value, "member clan id"); }

error::Result<std::vector<std::uint8_t>> value_bytes(bsn::BsnValue value, std::string_view label) {
  const bsn::BsnValue* present = present_value(value);
  if (const auto* bytes = present != nullptr ? present->as_bytes() : nullptr) {
    // The value is this function's own: its bytes can be taken, not copied.
    return std::move(const_cast<std::vector<std::uint8_t>&>(*bytes));
  }
  return error::fail(protocol_error(fmt::format("{} is not bytes", label)));
}

error::Result<bsn::BsnValue> decode_member(const protocol::Zo2NativeProtocol& protocol, const MemberLookup& member,
                                           bsn::BitReader& reader) {
  // A failed look-up returns here, before the cursor moves.
  const std::uint32_t member_type = TRY(member.type);
  const std::uint64_t start = reader.position();
  auto value = bsn::BsnCodec::decode_from(protocol.metadata(), reader, member_type);
  if (value) return value;
  // Only codec errors gain the field suffix. Others, a shortage of bits among them, keep their
  // kind and text so that callers can still recognise them.
  if (!value.error().is(error::ErrorKind::Bsn)) return error::fail(std::move(value.error()));
  return error::fail(error::Error::bsn(fmt::format("{}; field {}.{}, bits {}..{}", value.error().text(),
                                                   bsn::BsnCodec::type_name(protocol.metadata(), member.parent),
                                                   member.name, start, reader.position())));
}

error::Result<bsn::BsnValue> decode_member(const protocol::Zo2NativeProtocol& protocol, std::uint32_t parent_type,
                                           std::string_view member, bsn::BitReader& reader) {
  // Looks the member up by name on every call, then shares the path above. The temporary only
  // borrows `member`, which is enough because it ends with this call.
  return decode_member(protocol, MemberLookup{parent_type, member, protocol.member_type(parent_type, member)}, reader);
}

}  // namespace native::decode
