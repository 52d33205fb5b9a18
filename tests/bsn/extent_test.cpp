// How far a value reaches in a stream still arriving: where the codec's
// decode ends, found without decoding, the same whether the bits come one
// byte at a time or all at once; and no answer where the codec would refuse.

#include <gtest/gtest.h>

#include "bsn/extent.hpp"
#include "schema_fixture.hpp"

using bsn::BitWriter;
using bsn::BsnCodec;
using bsn::ExtentScan;
using namespace bsn_test;

namespace {

using Status = ExtentScan::Status;

// The end found by the scan is held against two independent measures, the writer's bit length and
// the decoder's bit count.
TEST(ExtentScanTest, EndsWhereTheDecodeEndsHoweverTheBitsArrive) {
  const auto m = parse(every_kind_builder());
  const auto values = every_kind_values();
  for (std::uint32_t id = 0; id < kTypeCount; ++id) {
    // Bit 0 is a byte boundary and bit 3 lies inside the first byte. Bit 11 lies in the second, so
    // prefixes of zero and one byte stop short of the start itself.
    for (const unsigned start : {0u, 3u, 11u}) {
      SCOPED_TRACE(testing::Message() << "type " << id << " from bit " << start);
      BitWriter w;
      ASSERT_TRUE(w.write(0, start));
      ASSERT_TRUE(BsnCodec::encode_into(m, w, id, values[id]));
      const Bytes stream = w.bytes();
      const std::uint64_t end = w.bit_length();
      const auto decoded = BsnCodec::decode(m, id, stream, std::nullopt, start);
      ASSERT_TRUE(decoded) << decoded.error();
      ASSERT_EQ(start + decoded->bits, end);

      // One scan object is used for the whole loop and keeps its progress between calls. Each call
      // gets the stream from its first byte, not just the newly arrived part.
      ExtentScan arriving(id, start);
      for (std::size_t bytes = 0; bytes <= stream.size(); ++bytes) {
        const Status status = arriving.advance(m, std::span(stream).first(bytes));
        // Done is due as soon as the prefix covers the last bit. A Flag from bit 3 ends at 4, so
        // zero bytes give NeedMore and one byte gives Done. Nothing from bit 0 ends at 0 and is
        // Done with no input.
        EXPECT_EQ(status, 8 * bytes < end ? Status::NeedMore : Status::Done) << bytes << " bytes";
      }
      EXPECT_EQ(arriving.end(), end);

      ExtentScan whole(id, start);
      EXPECT_EQ(whole.advance(m, stream), Status::Done);
      EXPECT_EQ(whole.end(), end);
    }
  }
}

// What the codec refuses, the scan cannot measure: the caller decodes and
// learns why.
TEST(ExtentScanTest, HasNoAnswerWhereTheCodecRefuses) {
  BlobBuilder b;
  const auto count = b.add(integer_type("Count", range(8, 0, 200)));
  // Ids 2 here and 3 in Loop name types by the position they will get, so the add order is fixed.
  const auto node = b.add(struct_type("Node", {{"next", 2}}));
  b.add(wrapper_type(TypeKind::Optional, "MaybeNode", node));
  const auto loop = b.add(wrapper_type(TypeKind::Alias, "Loop", 3));
  const auto either = b.add(indexed_type(TypeKind::Choice, "Either", range(2, 0, 3), {{0, "number", count}}));
  const auto nothing = b.add(simple_type(TypeKind::Void, "Nothing"));
  const auto wide = b.add(wrapper_type(TypeKind::Array, "Wide", nothing, fixed_length(1'000'000)));
  const auto wider = b.add(wrapper_type(TypeKind::Array, "Wider", wide, fixed_length(1'000'000)));
  const auto counts = b.add(wrapper_type(TypeKind::Array, "Counts", count, range(8, 0, 10)));
  const auto m = parse(b);
  struct Case {
    const char* what;
    std::uint32_t type;
    Bytes stream;
  };
  // Both empty streams must give Unknown and not NeedMore, since no further input could help. In
  // the first case the low two bits hold index 1, while only 0 is declared.
  const Case cases[] = {
      {"a choice the type does not declare", either, Bytes{0x01}},
      {"nesting past 256 levels", node, Bytes(64, 0xFF)},
      {"an alias of itself", loop, Bytes{}},
      {"a trillion values that read no bits", wider, Bytes{}},
      {"a count above its maximum", counts, Bytes{11}},
  };
  for (const Case& c : cases) {
    ExtentScan scan(c.type, 0);
    EXPECT_EQ(scan.advance(m, c.stream), Status::Unknown) << c.what;
    EXPECT_FALSE(BsnCodec::decode(m, c.type, c.stream, std::nullopt, 0)) << c.what;
    // Asking the same scan again must not restart it or turn the refusal into another status.
    EXPECT_EQ(scan.advance(m, c.stream), Status::Unknown) << c.what << ": the answer stays";
  }
}

}  // namespace
