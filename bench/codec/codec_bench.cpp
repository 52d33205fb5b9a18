// Decode and encode of a chat-message-like record, the parse of a 2,000-type
// metadata blob and the blob scan of a 64 MiB image. libprotobuf parsing and
// serialising the same message is the reference the codec is measured against.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "bsn/codec.hpp"
#include "chat_message.pb.h"
#include "metadata_builder/type_descs.hpp"

namespace {

using namespace metadata_builder;
using bsn::BsnCodec;
using bsn::BsnField;
using bsn::BsnStruct;
using bsn::BsnValue;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kProgram = 0x53320000;  // "S2"
// At 255 characters this is the longest text the ChatText range of 0 to 255 admits; raise that
// range too before making it longer.
const std::string kText(255, 'x');

// The parts belong together: `message` is an index into the types of `metadata`, `value` is a
// record of that type, and `encoded` is the same record as bytes. The decode benchmark reads
// `encoded`, the encode benchmarks start from `value`.
struct ChatSchema {
  metadata::ProtocolMetadata metadata;
  std::uint32_t message;
  BsnValue value;
  Bytes encoded;
};

// ChatMessage { channel u16, sequence u32, kind 4 bits, timestamp u64,
// sender ToonHandle { region u8, program_id FourCc, realm u32, id u64 },
// text String of up to 1020 bytes }.
ChatSchema make_chat_schema() {
  // Each add returns the index by which later types refer to the new one, so a type has to be
  // added before the struct that uses it: the integers and FourCC first, then ToonHandle, then
  // ChatMessage.
  BlobBuilder b;
  const auto u8 = b.add(integer_type("u8", range(8, 0, 255)));
  const auto u16 = b.add(integer_type("u16", range(16, 0, 65535)));
  const auto u32 = b.add(integer_type("u32", range(32, 0, 0xFFFFFFFFLL)));
  // The shift is done in Int128 because 2^64 does not fit in 64 bits; the upper bound comes out as
  // 18446744073709551615.
  const auto u64 = b.add(integer_type("u64", range(64, 0, (Int128{1} << 64) - 1)));
  const auto kind = b.add(integer_type("MessageKind", range(4, 0, 15)));
  const auto fourcc = b.add(simple_type(TypeKind::FourCc, "FourCC"));
  const auto handle =
      b.add(struct_type("ToonHandle", {{"m_region", u8}, {"m_programId", fourcc}, {"m_realm", u32}, {"m_id", u64}}));
  const auto text = b.add(ranged_type(TypeKind::String, "ChatText", range(8, 0, 255)));
  const auto message = b.add(struct_type("ChatMessage", {{"m_channel", u16},
                                                         {"m_sequence", u32},
                                                         {"m_kind", kind},
                                                         {"m_timestamp", u64},
                                                         {"m_sender", handle},
                                                         {"m_text", text}}));
  auto metadata = metadata::ProtocolMetadata::parse(std::make_shared<const Bytes>(b.build())).value();

  // The index is the member's position in the list given to struct_type: in ChatMessage, 0 is
  // m_channel and 5 is m_text. Reordering the members there means renumbering the fields here.
  auto field = [](Int128 index, BsnValue v) { return BsnField{index, std::nullopt, std::move(v)}; };
  BsnValue sender =
      BsnValue::structure(BsnStruct{handle,
                                    {field(0, BsnValue::integer(2)), field(1, BsnValue::four_cc(kProgram)),
                                     field(2, BsnValue::integer(1)), field(3, BsnValue::integer(123456789))}});
  // These numbers, and those of the sender, are repeated in protobuf_bytes(). Change both
  // together, or the two libraries no longer work on the same message.
  BsnValue value = BsnValue::structure(BsnStruct{
      message,
      {field(0, BsnValue::integer(1234)), field(1, BsnValue::integer(987654)), field(2, BsnValue::integer(3)),
       field(3, BsnValue::integer(1717171717171)), field(4, std::move(sender)), field(5, BsnValue::string(kText))}});
  bsn::BitWriter w;
  // A record that does not encode ends the program here, before it could be measured. The encoding
  // also has to come before the return, which moves `metadata` and `value` away.
  if (!BsnCodec::encode_into(metadata, w, message, value)) std::abort();
  Bytes encoded = std::move(w).take_bytes();
  return {std::move(metadata), message, std::move(value), std::move(encoded)};
}

// Built on the first call and shared by the benchmarks after that. They call it ahead of their
// timed loops, so the building is not measured.
const ChatSchema& chat() {
  static const ChatSchema schema = make_chat_schema();
  return schema;
}

std::string protobuf_bytes() {
  valtrice::bench::ChatMessage message;
  message.set_channel(1234);
  message.set_sequence(987654);
  message.set_kind(3);
  message.set_timestamp(1717171717171);
  auto* sender = message.mutable_sender();
  sender->set_region(2);
  sender->set_program_id(kProgram);
  sender->set_realm(1);
  sender->set_id(123456789);
  message.set_text(kText);
  return message.SerializeAsString();
}

void BM_BsnDecodeChatMessage(benchmark::State& state) {
  const auto& s = chat();
  for (auto _ : state) {
    // The last argument is the position where decoding starts, here the beginning of the record.
    // The result goes out of scope in each round, so the time covers freeing the decoded tree as
    // well as building it.
    auto decoded = BsnCodec::decode(s.metadata, s.message, s.encoded, std::nullopt, 0);
    benchmark::DoNotOptimize(decoded);
  }
  // The rate counts the bytes of this encoding, and the protobuf benchmarks count their own. Where
  // the two sizes differ, compare the time per record instead.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.encoded.size()));
}
BENCHMARK(BM_BsnDecodeChatMessage);

void BM_ProtobufParseChatMessage(benchmark::State& state) {
  const std::string bytes = protobuf_bytes();
  for (auto _ : state) {
    valtrice::bench::ChatMessage message;  // a fresh value, as the codec builds a fresh tree
    benchmark::DoNotOptimize(message.ParseFromString(bytes));
    benchmark::DoNotOptimize(message);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ProtobufParseChatMessage);

void BM_ProtobufParseChatMessageReused(benchmark::State& state) {
  const std::string bytes = protobuf_bytes();
  valtrice::bench::ChatMessage message;  // keeps its allocations between parses
  for (auto _ : state) {
    // ParseFromString clears the message before it reads, so the rounds do not add up, while the
    // text's storage can be used again.
    benchmark::DoNotOptimize(message.ParseFromString(bytes));
    benchmark::DoNotOptimize(message);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ProtobufParseChatMessageReused);

// One writer for every record, as a sender keeps it: its buffer grows once.
void BM_BsnEncodeChatMessage(benchmark::State& state) {
  const auto& s = chat();
  bsn::BitWriter w;
  for (auto _ : state) {
    // Starts each round with an empty writer, so that one record is written and not a growing
    // series of them.
    w.clear();
    auto ok = BsnCodec::encode_into(s.metadata, w, s.message, s.value);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(w);
  }
}
BENCHMARK(BM_BsnEncodeChatMessage);

// A fresh writer per record: the buffer grows within every encode.
void BM_BsnEncodeChatMessageFresh(benchmark::State& state) {
  const auto& s = chat();
  for (auto _ : state) {
    bsn::BitWriter w;
    auto ok = BsnCodec::encode_into(s.metadata, w, s.message, s.value);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(w);
  }
}
BENCHMARK(BM_BsnEncodeChatMessageFresh);

void BM_ProtobufSerializeChatMessage(benchmark::State& state) {
  valtrice::bench::ChatMessage message;
  message.ParseFromString(protobuf_bytes());
  for (auto _ : state) {
    // A new string each round, so its allocation is part of the time, as with the fresh writer
    // above.
    std::string out;
    benchmark::DoNotOptimize(message.SerializeToString(&out));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_ProtobufSerializeChatMessage);

void BM_ProtobufSerializeChatMessageReused(benchmark::State& state) {
  valtrice::bench::ChatMessage message;
  message.ParseFromString(protobuf_bytes());
  std::string out;  // keeps its room between messages, as the reused writer does
  for (auto _ : state) {
    out.clear();
    benchmark::DoNotOptimize(message.SerializeToString(&out));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_ProtobufSerializeChatMessageReused);

// 2,000 types of every common kind, each named, structs and choices with
// named members referring to earlier types.
Bytes two_thousand_types() {
  BlobBuilder b;
  // Type0 stands outside the loop because Type1 already refers to it: 1 / 2 is 0. Every case below
  // adds exactly one type, which keeps the number in the name equal to the index.
  b.add(integer_type("Type0", range(8, 0, 255)));
  for (std::uint32_t i = 1; i < 2000; ++i) {
    const std::string name = "Type" + std::to_string(i);
    // i / 2 is below i for every i from 1 on, so references only point backwards. Example: i = 11
    // falls in case 3 and gives a struct whose members have types 5, 2, 10 and 0.
    const std::uint32_t earlier = i / 2;
    switch (i % 8) {
      // A range that starts below zero: the 60,101 values from -100 to 60000 fit in its 16 bits,
      // which hold 65,536.
      case 0: b.add(integer_type(name, range(16, -100, 60000))); break;
      case 1: b.add(simple_type(TypeKind::Bool, name)); break;
      case 2: b.add(ranged_type(TypeKind::String, name, range(6, 0, 64))); break;
      case 3:
        // The fourth member has no name, so the parse also meets that form.
        b.add(struct_type(name,
                          {{"m_first", earlier}, {"m_second", earlier / 2}, {"m_third", i - 1}, {std::nullopt, 0}}));
        break;
      case 4:
        // The keys 0, 1 and 5 leave gaps in the range 0 to 7, so a key is not the same as a
        // position in the list.
        b.add(
            indexed_type(TypeKind::Enum, name, range(3, 0, 7), {{0, "e_zero", 0}, {1, "e_one", 0}, {5, "e_five", 0}}));
        break;
      case 5: b.add(wrapper_type(TypeKind::Array, name, earlier, range(5, 0, 31))); break;
      case 6: b.add(wrapper_type(TypeKind::Optional, name, earlier)); break;
      case 7:
        b.add(indexed_type(TypeKind::Choice, name, range(2, 0, 3), {{0, "c_a", earlier}, {2, "c_b", i - 1}}));
        break;
    }
  }
  return b.build();
}

void BM_MetadataParse2000Types(benchmark::State& state) {
  const auto blob = std::make_shared<const Bytes>(two_thousand_types());
  for (auto _ : state) {
    auto parsed = metadata::ProtocolMetadata::parse(blob);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blob->size()));
  state.counters["blob_bytes"] = static_cast<double>(blob->size());
}
BENCHMARK(BM_MetadataParse2000Types);

// A 64 MiB image shaped like an executable: runs of zeros, little-endian
// small integers (which put 07 bytes next to zeros) and random bytes, with
// the 2,000-type blob embedded twice.
Bytes executable_image() {
  Bytes image(64u << 20);
  // The fixed seed gives the same image in every run, which keeps the timings comparable.
  std::mt19937_64 random(97364);
  for (std::size_t i = 0; i + 8 <= image.size(); i += 8) {
    const std::uint64_t r = random();
    std::uint64_t word = 0;
    // Of ten remainders, four give a zero word, three a small integer and three (7 to 9) random
    // bytes: about 40, 30 and 30 percent.
    switch (r % 10) {
      case 0:
      case 1:
      case 2:
      case 3: word = 0; break;
      case 4:
      case 5:
      case 6: word = (r >> 8) % 16; break;  // small little-endian integers
      default: word = random(); break;
    }
    // Writes the lowest byte first whatever the machine's own order. Example: the word 7 becomes
    // 07 followed by seven zero bytes.
    for (int k = 0; k < 8; ++k) image[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
  }
  const Bytes blob = two_thousand_types();
  // The second copy starts 3 bytes past a multiple of 8, so a scan that looked only at aligned
  // offsets would not meet it. std::copy checks no bounds: a larger blob must still fit in the 14
  // MiB that follow the second offset.
  for (std::size_t at : {std::size_t{10u << 20}, std::size_t{50u << 20} + 3}) {
    std::copy(blob.begin(), blob.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return image;
}

void BM_FindMetadataBlobs64MiB(benchmark::State& state) {
  const Bytes image = executable_image();
  std::size_t found = 0;
  for (auto _ : state) {
    auto blobs = metadata::find_metadata_blobs(image);
    // Keeps the count of the last round; the image does not change between rounds.
    found = blobs.size();
    benchmark::DoNotOptimize(blobs);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
  state.counters["blobs_found"] = static_cast<double>(found);
}
BENCHMARK(BM_FindMetadataBlobs64MiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
