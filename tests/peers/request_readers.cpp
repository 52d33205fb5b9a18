/*
 * Unpacks three requests that the client packs bit by bit. A reader first checks the route header
 * with expect_route, then takes the fields in wire order through PEER_READ and stops at the first
 * failed read or wrong fixed field. A check value that does not match is no error: it becomes
 * check_value_ok in the result, so a test can assert on it. Positions count from the record's
 * first bit, so the BitReader must stand at bit 0 on entry.
 */
#include "error/try.hpp"
#include "request_readers.hpp"

#include <fmt/format.h>

#include "bsn/codec.hpp"

namespace peers {

namespace {

error::Error reader_error(std::string text) { return error::Error::transport("peer: " + std::move(text)); }

// Copies the value out as a const, where PEER_TAKE binds a reference to it.
#define PEER_READ(name, expr)                                    \
  auto name##_result = (expr);                                   \
  if (!name##_result) return error::fail(name##_result.error()); \
  const auto name = *name##_result

// The header is 6 + 1 + 4 = 11 bits, command before slot, and on success the reader is left just
// behind it.
error::Result<void> expect_route(bsn::BitReader& reader, std::uint8_t slot, std::uint8_t command) {
  PEER_READ(got_command, reader.read(6));
  PEER_READ(flag, reader.read(1));
  PEER_READ(got_slot, reader.read(4));
  if (flag != 1 || got_slot != slot || got_command != command) {
    return error::fail(
        reader_error(fmt::format("expected route ({}, {}), got ({}, {})", slot, command, got_slot, got_command)));
  }
  return {};
}

// The four whole bytes before bit `position`, little-endian.
std::uint32_t check_input(const bsn::BitReader& reader, std::uint64_t position) {
  const auto bytes = reader.data();
  // Bits of a partly filled last byte are left out: position 43 gives end 5, so bytes 1 to 4, byte
  // 1 lowest. The position must be at least 32, or `end - 4` wraps below zero.
  const std::uint64_t end = position / 8;
  std::uint32_t input = 0;
  for (int i = 0; i < 4; ++i) input |= std::uint32_t{bytes[end - 4 + i]} << (8 * i);
  return input;
}

bool check_matches(std::uint64_t got, std::uint32_t input, std::uint32_t addend, unsigned width,
                   const bgs::DeploymentSettings& settings) {
  return got == (settings.check_value(input, addend) & ((std::uint64_t{1} << width) - 1));
}

}  // namespace

error::Result<ToonSelectRequest> read_toon_select(bsn::BitReader& reader, const bgs::DeploymentSettings& settings) {
  TRY(expect_route(reader, 15, 5));
  PEER_READ(length, reader.read(7));
  // Header and length take 18 bits, so 6 bits of padding bring the name to the byte boundary at
  // bit 24.
  PEER_READ(padding, reader.read(static_cast<unsigned>(8 - reader.position() % 8)));
  if (padding != 0) return error::fail(reader_error("toon selection padding is not zero"));
  // The wire length is the byte count less two: a length of 3 means a 5-byte name.
  PEER_READ(name, reader.read_bytes(length + 2, false));
  // Taken before the check value is read, since its input is the four bytes in front of it. With
  // the shortest name, two bytes, this is bit 40, so those bytes exist.
  const std::uint64_t at = reader.position();
  PEER_READ(check, reader.read(10));
  PEER_READ(realm, reader.read(32));
  ToonSelectRequest out;
  out.name.assign(name.begin(), name.end());
  out.realm = static_cast<std::uint32_t>(realm);
  out.check_value_ok = check_matches(check, check_input(reader, at), settings.toon_select_addend, 10, settings);
  return out;
}

error::Result<CacheRequest> read_cache_request(bsn::BitReader& reader, const bgs::DeploymentSettings& settings) {
  TRY(expect_route(reader, 11, 9));
  PEER_READ(id, reader.read(32));
  // 11 header bits and a 32-bit id end at 43; a reader that did not start at bit 0 fails here.
  if (reader.position() != 43) return error::fail(reader_error("cache check value is not at bit 43"));
  PEER_READ(check, reader.read(23));
  PEER_READ(zeros, reader.read(6));
  PEER_READ(one, reader.read(1));
  PEER_READ(channel, reader.read(32));
  PEER_READ(item, reader.read(32));
  PEER_READ(locale, reader.read(32));
  PEER_READ(ones, reader.read(32));
  PEER_READ(last, reader.read(1));
  if (zeros != 0 || one != 1 || ones != 0xFFFFFFFFu || last != 0) {
    return error::fail(reader_error("cache request fixed fields are wrong"));
  }
  CacheRequest out;
  out.id = static_cast<std::uint32_t>(id);
  out.channel = static_cast<std::uint32_t>(channel);
  out.item = static_cast<std::uint32_t>(item);
  out.locale = static_cast<std::uint32_t>(locale);
  out.check_value_ok = check_matches(check, check_input(reader, 43), settings.cache_request_addend, 23, settings);
  return out;
}

error::Result<ProfileReadRequest> read_profile_read(bsn::BitReader& reader,
                                                    const native::protocol::Zo2NativeProtocol& protocol) {
  TRY(expect_route(reader, 14, 0));
  PEER_READ(leading, reader.read(32));
  if (leading != 0) return error::fail(reader_error("profile read leading field is not zero"));
  PEER_READ(request_id, reader.read(32));
  PEER_READ(address, bsn::BsnCodec::decode_from(protocol.metadata(), reader, protocol.types().record_address));
  PEER_READ(fixed, reader.read(5));
  if (fixed != 0) return error::fail(reader_error("profile read fixed field is not zero"));
  PEER_READ(length, reader.read(8));
  PEER_READ(path, reader.read_bytes(length, true));
  const auto* fields = address.as_struct();
  const auto* label = fields != nullptr ? fields->get("m_label") : nullptr;
  const auto* id = fields != nullptr ? fields->get("m_id") : nullptr;
  // The pointers are tested before the integers, so a missing field is reported and not
  // dereferenced.
  if (label == nullptr || id == nullptr || label->value.as_integer() == nullptr || id->value.as_integer() == nullptr) {
    return error::fail(reader_error("profile read address is malformed"));
  }
  ProfileReadRequest out;
  out.request_id = static_cast<std::uint32_t>(request_id);
  out.label = static_cast<std::uint32_t>(*label->value.as_integer());
  out.id = static_cast<std::uint64_t>(*id->value.as_integer());
  out.path = path;
  return out;
}

#undef PEER_READ

}  // namespace peers
