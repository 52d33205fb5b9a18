// The toon service's list and selection records and the answer to a cache
// stream request, read member by member in wire order.

#include <algorithm>
#include <array>

#include "bsn/codec.hpp"
#include "error/try.hpp"
#include "native/decode/field_errors.hpp"
#include "native/decode/primitives.hpp"
#include "native/decode/route_decoders.hpp"
#include "native/decode/route_schema.hpp"

namespace native::decode {

namespace {

using error::Int128;
using model::IncomingKind;

error::Error protocol_error(const char* text) { return error::Error::native_protocol(text); }

// Held as a signed 128-bit number so that realm values are compared at full width, before they are
// narrowed to 32 bits.
constexpr Int128 kU32Max = 0xFFFFFFFFLL;

// Decodes one value of the given type at the reader's current position and moves the reader past
// it. The routes also call it for values they drop, because the next field begins where this one
// ends.
error::Result<bsn::BsnValue> decode_type(const RouteInput& input, std::uint32_t type_id) {
  return bsn::BsnCodec::decode_from(input.protocol.metadata(), input.reader, type_id);
}

// A selected toon's handle field as a number: a four-character code gives
// its 32 bits, anything else must be an integer within 0..2^64-1.
error::Result<std::uint64_t> handle_field(bsn::BsnValue value) {
  // The code is tried first because the integer path moves the value away. Its 32 bits widen to 64
  // without change.
  if (const auto* code = value.as_four_cc()) return *code;
  auto integer = TRY(value_integer(std::move(value), "selected toon handle"));
  // Both bounds are tested before the cast, which would otherwise wrap: -1 would become 2^64-1 and
  // pass for a valid handle number.
  if (integer < 0 || integer > static_cast<Int128>(UINT64_MAX)) {
    return error::fail(field_error(field_text::kSelectedToonHandleFieldOutsideU64));
  }
  return static_cast<std::uint64_t>(integer);
}

}  // namespace

RouteResult route_toon_list(const RouteInput& input) {
  const auto& protocol = input.protocol;
  const auto [profile_type, realm_type] = TRY(protocol.routes().toon_list);

  bsn::BitReader& r = input.reader;
  auto count = TRY(r.read(6));
  // Six bits can carry 0 to 63, so 51 to 63 are refused here, before any entry is read. A count of
  // 0 gives an empty list.
  if (count > 50) return error::fail(protocol_error("native ToonList contains too many displays"));
  model::ToonList list;
  for (std::uint64_t i = 0; i < count; ++i) {
    auto name = TRY(read_text(r, kToonNameText));
    // This number, the 3 bits, the 32 bits and the profile value are read and dropped. They must
    // still be consumed in this order, or the realm would be decoded from the wrong bits.
    TRY(read_biased_i32(r));
    TRY(r.read(3));
    TRY(r.read(32));
    TRY(decode_type(input, profile_type));
    auto realm_value = TRY(decode_type(input, realm_type));
    auto realm = TRY(value_integer(std::move(realm_value), "toon realm"));
    // Checked before the narrowing cast below, which would turn 4294967296 into realm 0.
    if (realm < 0 || realm > kU32Max) return error::fail(field_error(field_text::kToonRealmOutsideU32));
    list.displays.push_back(model::ToonDisplay{std::move(name), static_cast<std::uint32_t>(realm)});
  }
  return model::make_incoming<IncomingKind::ToonList>(std::move(list));
}

RouteResult route_toon_selected(const RouteInput& input) {
  const auto& protocol = input.protocol;
  // Record address, toon handle, realm, last logon.
  const std::array<std::uint32_t, 4> members = TRY(protocol.routes().toon_selected);
  // The record address is not kept, but decoding it brings the reader to the handle's first
  // member.
  TRY(decode_type(input, members[0]));

  // The handle's members in this order: program, region, realm, id.
  std::array<std::uint64_t, 4> handle{};
  // Each handle member has its own type in the route table, and one failed lookup, decode or
  // conversion ends the whole route with that error.
  for (std::size_t i = 0; i < handle.size(); ++i) {
    auto type = TRY(protocol.routes().selected_handle[i]);
    auto value = TRY(decode_type(input, type));
    auto number = TRY(handle_field(std::move(value)));
    handle[i] = number;
  }
  const auto [program, region, handle_realm, id] = handle;
  // handle_field has already refused negative numbers but lets through values up to 2^64-1, so the
  // three members stored in narrower fields need their own upper limits. The id stays 64 bits wide
  // and needs none.
  if (program > UINT32_MAX) return error::fail(field_error(field_text::kSelectedToonProgramIdOutsideU32));
  if (region > UINT8_MAX) return error::fail(field_error(field_text::kSelectedToonRegionOutsideU8));
  if (handle_realm > UINT32_MAX) return error::fail(field_error(field_text::kSelectedToonRealmOutsideU32));

  // This realm is a member of the record itself, apart from the one inside the handle. Both are
  // kept, and both report the same error text when out of range.
  auto realm_value = TRY(decode_type(input, members[2]));
  auto realm = TRY(value_integer(std::move(realm_value), "selected toon realm"));
  if (realm < 0 || realm > kU32Max) return error::fail(field_error(field_text::kSelectedToonRealmOutsideU32));
  // The last logon is dropped too; it stands between the realm and the name.
  TRY(decode_type(input, members[3]));
  auto name = TRY(read_text(input.reader, kToonNameText));

  model::ToonSelected selected;
  selected.name = std::move(name);
  selected.realm = static_cast<std::uint32_t>(realm);
  // The initializer is positional and puts region before program, while the wire has program
  // before region. Swapping the two would put the wrong number in each field.
  selected.handle = model::ToonHandle{static_cast<std::uint8_t>(region), static_cast<std::uint32_t>(program),
                                      static_cast<std::uint32_t>(handle_realm), id};
  return model::make_incoming<IncomingKind::ToonSelected>(std::move(selected));
}

RouteResult route_cache_items(const RouteInput& input) {
  bsn::BitReader& r = input.reader;
  auto count = TRY(r.read(6));
  // The count field could say up to 63; 50 and above are refused before any item is read.
  if (count > 49) return error::fail(protocol_error("cache response contains too many items"));
  model::CacheStreamItems answer;
  for (std::uint64_t i = 0; i < count; ++i) {
    TRY(r.read(23));
    model::CacheStreamItem item;
    // The length comes from the array itself, 40 bytes, so the copy below fills it exactly.
    auto handle = TRY(r.read_bytes(item.content_handle.size(), true));
    std::copy(handle.begin(), handle.end(), item.content_handle.begin());
    // The bias maps raw 0 to -2147483648 and raw 2147483648 to 0.
    auto published = TRY(read_biased_i32(r));
    item.publication_time = published;
    answer.items.push_back(item);
  }
  // These three follow the items on the wire, in the order token, total, offset, which is not the
  // order of the struct's fields. The total is stored as sent and is not compared with the number
  // of items read.
  auto token = TRY(read_u32(r));
  auto total = TRY(read_u16(r));
  auto offset = TRY(read_u16(r));
  answer.token = token;
  answer.total_items = total;
  answer.offset = offset;
  return model::make_incoming<IncomingKind::CacheStreamItems>(std::move(answer));
}

}  // namespace native::decode
