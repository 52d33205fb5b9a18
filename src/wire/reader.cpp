/*
 * Decodes the Protocol Buffers wire format from a byte span, with pos_ moving forward over what
 * has been consumed. A key is read first, and its wire type decides which read or skip must
 * follow. Bounds are checked before bytes are taken, and charge keeps running totals against the
 * decode limits. Failures are decode errors, to which in_field adds a message and field name at
 * each level they pass.
 */
#include "error/try.hpp"
#include "wire/reader.hpp"

#include <string>

namespace wire {

using error::Error;
using error::fail;
using error::Result;

Error decode_error(std::string description) { return Error::decode(error::DecodeFailure{std::move(description), {}}); }

Error in_field(Error e, std::string_view message, std::string_view field) {
  // Other kinds of error pass through unchanged. Entries are appended on the way out, so the
  // innermost field comes first.
  if (auto* failure = e.decode_failure()) {
    failure->context.emplace_back(std::string(message), std::string(field));
  }
  return e;
}

std::string_view wire_type_name(WireType type) {
  switch (type) {
    case WireType::Varint: return "varint";
    case WireType::Fixed64: return "64-bit";
    case WireType::LengthDelimited: return "length-delimited";
    case WireType::StartGroup: return "start-group";
    case WireType::EndGroup: return "end-group";
    case WireType::Fixed32: return "32-bit";
  }
  return "unknown";
}

namespace {
Error end_of_input() { return decode_error("unexpected end of input"); }
}  // namespace

// Each byte carries seven bits, lowest group first, and its high bit says that another follows: AC
// 02 gives 44 + (2 << 7) = 300.
Result<std::uint64_t> Reader::read_varint() {
  std::uint64_t value = 0;
  for (int i = 0; i < 10; ++i) {
    if (pos_ == input_.size()) return fail(end_of_input());
    const std::uint8_t b = input_[pos_++];
    // The tenth byte may only carry the 64th bit.
    if (i == 9 && b > 1) return fail(decode_error("malformed varint"));
    value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) return value;
  }
  return fail(decode_error("malformed varint"));
}

Result<Key> Reader::read_key() {
  auto raw = TRY(read_varint());
  // The low three bits are the wire type and the rest is the field number: 0x12 is field 2, type 2
  // (length-delimited).
  const std::uint64_t field = raw >> 3;
  const auto type = static_cast<std::uint8_t>(raw & 7);
  if (type > 5) return fail(decode_error("invalid wire type " + std::to_string(type)));
  if (field == 0) return fail(decode_error("invalid field number 0"));
  // The largest field number is 2^29 - 1, so the cast to 32 bits below loses nothing.
  if (field > 536870911) return fail(decode_error("invalid field number " + std::to_string(field)));
  return Key{static_cast<std::uint32_t>(field), static_cast<WireType>(type)};
}

Result<std::uint32_t> Reader::read_fixed32() {
  // Tested up front, so a short input consumes nothing. Subtracting from the size avoids the
  // overflow that pos_ + 4 could have.
  if (input_.size() - pos_ < 4) return fail(end_of_input());
  std::uint32_t v = 0;
  // Built byte by byte, lowest first, so the result does not depend on the machine's byte order:
  // 01 02 00 00 gives 513.
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(input_[pos_++]) << (8 * i);
  return v;
}

Result<std::uint64_t> Reader::read_fixed64() {
  if (input_.size() - pos_ < 8) return fail(end_of_input());
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(input_[pos_++]) << (8 * i);
  return v;
}

Result<std::span<const std::uint8_t>> Reader::read_length_delimited() {
  auto length = TRY(read_varint());
  // Compared at its full 64 bits before the cast to size_t, so a huge length cannot be cut down to
  // one that fits.
  if (length > input_.size() - pos_) {
    return fail(decode_error("length " + std::to_string(length) + " runs past the end of the input"));
  }
  // A view into the input, not a copy; it is valid only while the underlying buffer lives.
  auto out = input_.subspan(pos_, static_cast<std::size_t>(length));
  pos_ += out.size();
  return out;
}

Result<void> Reader::charge(std::size_t elements, std::size_t bytes) {
  DecodeBudget& b = *budget_;
  // Adds first and tests afterwards, so a total exactly at a limit still passes and a refused
  // charge stays counted.
  b.elements += elements;
  b.bytes += bytes;
  if (b.elements > kMaxDecodedElements) {
    return fail(decode_error("message decodes to more than " + std::to_string(kMaxDecodedElements) + " elements"));
  }
  if (b.bytes > kMaxDecodedBytes) {
    return fail(decode_error("message decodes to more than " + std::to_string(kMaxDecodedBytes) + " bytes"));
  }
  return {};
}

Result<void> Reader::skip(Key key) {
  switch (key.type) {
    case WireType::Varint: TRY(read_varint()); return {};
    case WireType::Fixed64: TRY(read_fixed64()); return {};
    case WireType::LengthDelimited: TRY(read_length_delimited()); return {};
    case WireType::Fixed32: TRY(read_fixed32()); return {};
    // A group has no length in front, so its end is found only by reading through its fields.
    case WireType::StartGroup: return skip_group(key.field, depth_ + 1);
    // skip_group handles the end tags of groups it is inside, so one that arrives here has no open
    // group.
    case WireType::EndGroup: return fail(decode_error("unexpected end-group tag"));
  }
  return {};
}

Result<void> Reader::skip_group(std::uint32_t field, int depth) {
  // Each nested group costs a stack frame, and this bounds how many the input can demand.
  if (depth > kRecursionLimit) return fail(decode_error("recursion limit reached"));
  for (;;) {
    if (at_end()) return fail(end_of_input());
    auto key = TRY(read_key());
    if (key.type == WireType::EndGroup) {
      // Inner groups are consumed whole by the recursion, so an end tag seen here must carry this
      // group's own number.
      if (key.field != field) return fail(decode_error("mismatched end-group tag"));
      return {};
    }
    if (key.type == WireType::StartGroup) {
      // Calls itself directly because skip() would start again from depth_ + 1 and lose count of
      // the groups already open.
      TRY(skip_group(key.field, depth + 1));
      continue;
    }
    TRY(skip(key));
  }
}

}  // namespace wire
