// The requests of the profile, toon and cache services. Three bodies are
// packed by hand; two of them end in a check value that the server verifies.

#include "bsn/codec.hpp"
#include "error/try.hpp"
#include "metadata/utf8.hpp"
#include "native/protocol/check_value.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace native::protocol {

namespace {

using bsn::BsnValue;
using Record = std::vector<std::uint8_t>;

error::Error protocol_error(const char* text) { return error::Error::native_protocol(text); }

// A four-byte text as the big-endian number of its bytes.
std::uint32_t four_bytes(std::string_view text) {
  // Each step moves the earlier bytes up by eight bits, so "enUS" becomes 0x656E5553. The cast to
  // an unsigned byte keeps a char of 0x80 or more from being sign-extended over the bytes already
  // collected. Text longer than four bytes would push its first bytes out, which is why the caller
  // checks the length.
  std::uint32_t value = 0;
  for (char c : text) value = (value << 8) | static_cast<std::uint8_t>(c);
  return value;
}

}  // namespace

// Mixes both ways of writing a body: the codec encodes the address, and the values around it are
// written bit by bit. The order of the writes is the wire layout, so none of them can be moved or
// dropped alone.
error::Result<Record> Zo2NativeProtocol::profile_read(std::uint32_t request_id, std::uint64_t id, std::uint32_t label,
                                                      std::span<const std::uint8_t> path) const {
  // The length is written below in 8 bits, whose largest value is 255.
  if (path.size() >= 256) return error::fail(protocol_error("profile read path is longer than 255 bytes"));
  FieldList fields;
  fields.emplace_back("m_label", BsnValue::integer(label));
  fields.emplace_back("m_id", BsnValue::integer(id));
  auto address = TRY(struct_value(types_.record_address, std::move(fields)));

  auto writer = TRY(write_route_header(stream::routes::kProfileRead));
  TRY(writer.write(0, 32));
  TRY(writer.write(request_id, 32));
  // The address goes at the current bit, not aligned; the hand-packed
  // fields continue right after it.
  TRY(bsn::BsnCodec::encode_into(metadata_, writer, types_.record_address, address));
  TRY(writer.write(0, 5));
  // The length sits directly after the five zero bits, unaligned; the `true` on the next write
  // then moves to a byte boundary before the path bytes. An empty path is allowed and writes the
  // length 0.
  TRY(writer.write(path.size(), 8));
  TRY(writer.write_bytes(path, true));
  writer.align();
  return std::move(writer).take_bytes();
}

// Nests the full name, built with its own stored type id, as m_name beside an empty marker struct.
// The name's length is not checked here, unlike in toon_select().
error::Result<Record> Zo2NativeProtocol::resolve_toon_name(const model::ToonFullName& name) const {
  const std::uint32_t request = types_.resolve_toon_name_request;
  auto marker_type = TRY(member_type(request, "ResolveToonNameToHandle"));
  auto marker = TRY(struct_value(marker_type, {}));

  FieldList name_fields;
  name_fields.emplace_back("m_region", BsnValue::integer(name.region));
  name_fields.emplace_back("m_programId", BsnValue::four_cc(name.program_id));
  name_fields.emplace_back("m_realm", BsnValue::integer(name.realm));
  name_fields.emplace_back("m_name", BsnValue::string(name.name));
  auto full_name = TRY(struct_value(types_.toon_full_name, std::move(name_fields)));

  FieldList fields;
  fields.emplace_back("ResolveToonNameToHandle", std::move(marker));
  fields.emplace_back("m_name", std::move(full_name));
  auto value = TRY(struct_value(request, std::move(fields)));
  return encode_request(stream::routes::kResolveToonName, request, value);
}

error::Result<Record> Zo2NativeProtocol::toon_select(std::string_view name, std::uint32_t realm,
                                                     const bgs::DeploymentSettings& settings) const {
  // Bytes and characters are bounded separately because a UTF-8 character takes one to four bytes:
  // 25 characters can need 100 bytes, while 100 ASCII bytes are within the byte bound but far over
  // the character bound.
  const std::size_t characters = metadata::utf8::characters(name);
  if (name.size() < 2 || name.size() > 100 || characters < 2 || characters > 25) {
    return error::fail(protocol_error("toon name must contain 2..=25 characters and 2..=100 UTF-8 bytes"));
  }
  auto writer = TRY(write_route_header(stream::routes::kToonSelect));
  // The length is stored less its minimum of 2: a 5-byte name writes 3 and the longest, 100 bytes,
  // writes 98, which fits in 7 bits. The check above must come first, since a shorter name would
  // make the unsigned subtraction wrap.
  TRY(writer.write(name.size() - 2, 7));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  TRY(writer.write_bytes({bytes, name.size()}, true));
  // The check value goes between the name and the realm, at the bit where the name ends; the
  // addend and the remaining input come from the deployment settings.
  TRY(write_check_value(writer, 10, settings.toon_select_addend, settings.check_value));
  TRY(writer.write(realm, 32));
  writer.align();
  return std::move(writer).take_bytes();
}

error::Result<Record> Zo2NativeProtocol::cache_get_stream_items(std::uint32_t id, std::string_view channel,
                                                                std::string_view item, std::string_view locale,
                                                                const bgs::DeploymentSettings& settings) const {
  // size() counts bytes, which is what four_bytes() needs to fill exactly 32 bits.
  if (channel.size() != 4 || item.size() != 4 || locale.size() != 4) {
    return error::fail(protocol_error("cache stream channel, item, and locale must be four-character FourCCs"));
  }
  auto writer = TRY(write_route_header(stream::routes::kCacheItems));
  TRY(writer.write(id, 32));
  TRY(write_check_value(writer, 23, settings.cache_request_addend, settings.check_value));
  // Value and bit width of each remaining field, in wire order. The widths add up to 136 bits; the
  // 32-bit id and the check value are already written ahead of them.
  const std::pair<std::uint64_t, unsigned> fields[] = {
      {0, 6}, {1, 1}, {four_bytes(channel), 32}, {four_bytes(item), 32}, {four_bytes(locale), 32}, {0xFFFFFFFFu, 32},
      {0, 1},
  };
  for (const auto& [value, bits] : fields) {
    TRY(writer.write(value, bits));
  }
  writer.align();
  return std::move(writer).take_bytes();
}

}  // namespace native::protocol
