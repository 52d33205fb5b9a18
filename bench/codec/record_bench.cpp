// One channel line as the record stream decodes it (route table, decoder,
// members by resolved type) against the bare codec decode of the same body
// as a value of its schema type, both over the generated protocol metadata.
// The ratio shows what the hand decoder costs on top of the codec.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "bsn/codec.hpp"
#include "chat_records.hpp"
#include "native/protocol/zo2_native_protocol.hpp"
#include "native/stream/record_route.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct ChannelLine {
  native::protocol::Zo2NativeProtocol protocol;
  Bytes record;
  native::stream::RecordRoute route;
  std::uint32_t type = 0;
};

[[noreturn]] void fatal(const std::string& text) {
  std::fprintf(stderr, "record_bench: %s\n", text.c_str());
  std::exit(1);
}

ChannelLine make_line() {
  std::ifstream in(VALTRICE_BUILD_METADATA_PATH, std::ios::binary);
  auto blob = std::make_shared<const Bytes>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  auto metadata = metadata::ProtocolMetadata::parse(blob);
  if (!metadata) fatal(metadata.error().message());
  auto protocol = native::protocol::Zo2NativeProtocol::make(std::move(*metadata));
  if (!protocol) fatal(protocol.error().message());
  // A line of 40 characters, which makes the 49-byte record of a channel
  // line of ordinary length.
  const native::model::ChatMessage line{2, 123456, std::string(40, 'x')};
  auto record = peers::records::chat_message(*protocol, line);
  if (!record) fatal(record.error().message());
  auto route = native::stream::routing_header(*record);
  if (!route) fatal(route.error().message());
  const auto type = protocol->incoming_type(5, 11);
  if (!type) fatal(type.error().message());
  return ChannelLine{std::move(*protocol), std::move(*record), *route, *type};
}

const ChannelLine& line() {
  static const ChannelLine l = make_line();
  return l;
}

void BM_ChannelLineRecordDecode(benchmark::State& state) {
  const auto& l = line();
  for (auto _ : state) {
    bsn::BitReader reader(l.record);
    (void)reader.set_position(l.route.body_position);
    auto decoded = l.protocol.decode_incoming_from(reader, l.route);
    if (!decoded) fatal(decoded.error().message());
    benchmark::DoNotOptimize(decoded);
  }
  state.counters["record_bytes"] = static_cast<double>(l.record.size());
}
BENCHMARK(BM_ChannelLineRecordDecode);

// The reference: the body as one value of the route's type.
void BM_ChannelLineBodyCodecDecode(benchmark::State& state) {
  const auto& l = line();
  for (auto _ : state) {
    auto decoded = bsn::BsnCodec::decode(l.protocol.metadata(), l.type, l.record, std::nullopt, l.route.body_position);
    if (!decoded) fatal(decoded.error().message());
    benchmark::DoNotOptimize(decoded);
  }
}
BENCHMARK(BM_ChannelLineBodyCodecDecode);

}  // namespace
