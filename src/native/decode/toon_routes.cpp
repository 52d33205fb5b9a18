// The toon service's list and selection records and the answer to a cache
// stream request, read member by member in wire order.

#include <algorithm>
#include <array>

#include "bsn/codec.hpp"
#include "native/decode/field_errors.hpp"
#include "native/decode/primitives.hpp"
#include "native/decode/route_decoders.hpp"

namespace native::decode {

namespace {

using error::Int128;
using model::IncomingKind;

error::Error protocol_error(const char* text) { return error::Error::native_protocol(text); }

constexpr Int128 kU32Max = 0xFFFFFFFFLL;

error::Result<bsn::BsnValue> decode_type(const RouteInput& input, std::uint32_t type_id) {
  return bsn::BsnCodec::decode_from(input.protocol.metadata(), input.reader, type_id);
}

// A selected toon's handle field as a number: a four-character code gives
// its 32 bits, anything else must be an integer within 0..2^64-1.
error::Result<std::uint64_t> handle_field(bsn::BsnValue value) {
  if (const auto* code = value.as_four_cc()) return *code;
  auto integer = value_integer(std::move(value), "selected toon handle");
  if (!integer) return error::fail(std::move(integer.error()));
  if (*integer < 0 || *integer > static_cast<Int128>(UINT64_MAX)) {
    return error::fail(field_error(field_text::kSelectedToonHandleFieldOutsideU64));
  }
  return static_cast<std::uint64_t>(*integer);
}

}  // namespace

RouteResult route_toon_list(const RouteInput& input) {
  const auto& protocol = input.protocol;
  auto displays_type = protocol.member_type(input.type_id, "m_toonDisplays");
  if (!displays_type) return error::fail(std::move(displays_type.error()));
  auto display = protocol.array_element(*displays_type);
  if (!display) return error::fail(std::move(display.error()));
  auto profile_type = protocol.member_type(*display, "m_profile");
  if (!profile_type) return error::fail(std::move(profile_type.error()));
  auto realm_type = protocol.member_type(*display, "m_realm");
  if (!realm_type) return error::fail(std::move(realm_type.error()));

  bsn::BitReader& r = input.reader;
  auto count = r.read(6);
  if (!count) return error::fail(std::move(count.error()));
  if (*count > 50) return error::fail(protocol_error("native ToonList contains too many displays"));
  model::ToonList list;
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto name = read_text(r, kToonNameText);
    if (!name) return error::fail(std::move(name.error()));
    if (auto last_played = read_biased_i32(r); !last_played) return error::fail(std::move(last_played.error()));
    if (auto bits = r.read(3); !bits) return error::fail(std::move(bits.error()));
    if (auto bits = r.read(32); !bits) return error::fail(std::move(bits.error()));
    if (auto profile = decode_type(input, *profile_type); !profile) return error::fail(std::move(profile.error()));
    auto realm_value = decode_type(input, *realm_type);
    if (!realm_value) return error::fail(std::move(realm_value.error()));
    auto realm = value_integer(std::move(*realm_value), "toon realm");
    if (!realm) return error::fail(std::move(realm.error()));
    if (*realm < 0 || *realm > kU32Max) return error::fail(field_error(field_text::kToonRealmOutsideU32));
    list.displays.push_back(model::ToonDisplay{std::move(*name), static_cast<std::uint32_t>(*realm)});
  }
  return model::make_incoming<IncomingKind::ToonList>(std::move(list));
}

RouteResult route_toon_selected(const RouteInput& input) {
  const auto& protocol = input.protocol;
  std::array<std::uint32_t, 4> members{};  // record address, toon handle, realm, last logon
  constexpr std::array<const char*, 4> kMembers = {"m_recordAddress", "m_toonHandle", "m_realm", "m_lastLogon"};
  for (std::size_t i = 0; i < members.size(); ++i) {
    auto type = protocol.member_type(input.type_id, kMembers[i]);
    if (!type) return error::fail(std::move(type.error()));
    members[i] = *type;
  }
  if (auto address = decode_type(input, members[0]); !address) return error::fail(std::move(address.error()));

  // The handle's members in this order: program, region, realm, id.
  constexpr std::array<const char*, 4> kHandle = {"m_programId", "m_region", "m_realm", "m_id"};
  std::array<std::uint64_t, 4> handle{};
  for (std::size_t i = 0; i < handle.size(); ++i) {
    auto type = protocol.member_type(members[1], kHandle[i]);
    if (!type) return error::fail(std::move(type.error()));
    auto value = decode_type(input, *type);
    if (!value) return error::fail(std::move(value.error()));
    auto number = handle_field(std::move(*value));
    if (!number) return error::fail(std::move(number.error()));
    handle[i] = *number;
  }
  const auto [program, region, handle_realm, id] = handle;
  if (program > UINT32_MAX) return error::fail(field_error(field_text::kSelectedToonProgramIdOutsideU32));
  if (region > UINT8_MAX) return error::fail(field_error(field_text::kSelectedToonRegionOutsideU8));
  if (handle_realm > UINT32_MAX) return error::fail(field_error(field_text::kSelectedToonRealmOutsideU32));

  auto realm_value = decode_type(input, members[2]);
  if (!realm_value) return error::fail(std::move(realm_value.error()));
  auto realm = value_integer(std::move(*realm_value), "selected toon realm");
  if (!realm) return error::fail(std::move(realm.error()));
  if (*realm < 0 || *realm > kU32Max) return error::fail(field_error(field_text::kSelectedToonRealmOutsideU32));
  if (auto last_logon = decode_type(input, members[3]); !last_logon) {
    return error::fail(std::move(last_logon.error()));
  }
  auto name = read_text(input.reader, kToonNameText);
  if (!name) return error::fail(std::move(name.error()));

  model::ToonSelected selected;
  selected.name = std::move(*name);
  selected.realm = static_cast<std::uint32_t>(*realm);
  selected.handle = model::ToonHandle{static_cast<std::uint8_t>(region), static_cast<std::uint32_t>(program),
                                      static_cast<std::uint32_t>(handle_realm), id};
  return model::make_incoming<IncomingKind::ToonSelected>(std::move(selected));
}

RouteResult route_cache_items(const RouteInput& input) {
  bsn::BitReader& r = input.reader;
  auto count = r.read(6);
  if (!count) return error::fail(std::move(count.error()));
  if (*count > 49) return error::fail(protocol_error("cache response contains too many items"));
  model::CacheStreamItems answer;
  for (std::uint64_t i = 0; i < *count; ++i) {
    if (auto bits = r.read(23); !bits) return error::fail(std::move(bits.error()));
    model::CacheStreamItem item;
    auto handle = r.read_bytes(item.content_handle.size(), true);
    if (!handle) return error::fail(std::move(handle.error()));
    std::copy(handle->begin(), handle->end(), item.content_handle.begin());
    auto published = read_biased_i32(r);
    if (!published) return error::fail(std::move(published.error()));
    item.publication_time = *published;
    answer.items.push_back(item);
  }
  auto token = read_u32(r);
  if (!token) return error::fail(std::move(token.error()));
  auto total = read_u16(r);
  if (!total) return error::fail(std::move(total.error()));
  auto offset = read_u16(r);
  if (!offset) return error::fail(std::move(offset.error()));
  answer.token = *token;
  answer.total_items = *total;
  answer.offset = *offset;
  return model::make_incoming<IncomingKind::CacheStreamItems>(std::move(answer));
}

}  // namespace native::decode
