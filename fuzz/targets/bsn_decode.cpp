// A record body from the chat server, decoded by the codec with the shipped
// schema. The first input byte picks one of the types the client decodes
// (the root type of each incoming route), the low three bits of the second
// the bit at which the body starts (a body follows a routing header of 7 or
// 11 bits), and the rest is the body. A value that decodes and encodes again
// must decode back to itself from what the encoder wrote. The record
// stream's extent scan must end where the decode ends, and must not call a
// value whole that the decode ran short of.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bsn/codec.hpp"
#include "bsn/extent.hpp"
#include "fuzz_support.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace {

std::vector<std::uint32_t> decoded_types(const metadata::ProtocolMetadata& schema) {
  std::vector<std::uint32_t> ids;
  for (const auto& route : native::protocol::incoming_route_table()) {
    auto id = schema.unique_type_id(route.type_name);
    if (!id) {
      std::fprintf(stderr, "the shipped schema lacks a route type: %s\n", id.error().message().c_str());
      std::abort();
    }
    ids.push_back(*id);
  }
  return ids;
}

}  // namespace

// The largest records (clubs, friends) run to about 40 KB.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::default_max_len(argc, argv, 64 * 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& schema = fuzz::shipped_schema();
  static const std::vector<std::uint32_t> types = decoded_types(schema);
  if (size < 2) return 0;
  const std::uint32_t type_id = types[data[0] % types.size()];
  const std::uint64_t start = data[1] & 7;
  const std::span<const std::uint8_t> body(data + 2, size - 2);

  bsn::BitReader reader(body);
  if (!reader.set_position(std::min<std::uint64_t>(start, reader.bit_length()))) return 0;
  const std::uint64_t from = reader.position();
  auto value = bsn::BsnCodec::decode_from(schema, reader, type_id);
  bsn::ExtentScan scan(type_id, from);
  const auto extent = scan.advance(schema, body);
  if (value) {
    FUZZ_CHECK(extent == bsn::ExtentScan::Status::Done && scan.end() == reader.position());
  } else if (value.error().is(error::ErrorKind::IncompleteFrame)) {
    FUZZ_CHECK(extent != bsn::ExtentScan::Status::Done);
  }
  if (!value) return 0;

  bsn::BitWriter writer;
  if (!bsn::BsnCodec::encode_into(schema, writer, type_id, *value)) return 0;
  auto again = bsn::BsnCodec::decode(schema, type_id, writer.bytes(), writer.bit_length(), 0);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->bits == writer.bit_length());
  // Texts rather than ==, so that a NaN compares equal to itself.
  FUZZ_CHECK(bsn::debug_text(again->value) == bsn::debug_text(*value));
  return 0;
}
