#include <gtest/gtest.h>

#include "schema_fixture.hpp"

using bsn::BitReader;
using bsn::BitWriter;
using bsn::BsnCodec;
using bsn::BsnValue;
using error::ErrorKind;
using metadata::IntegerRange;
using namespace bsn_test;

namespace {

// Bits written field by field, for hand-made inputs.
Bytes bits(std::initializer_list<std::pair<std::uint64_t, unsigned>> fields) {
  BitWriter w;
  for (const auto& [value, width] : fields) EXPECT_TRUE(w.write(value, width));
  return w.bytes();
}

}  // namespace

TEST(DecodeTest, RangedIntegersAddTheMinimumAndRespectTheMaximum) {
  BlobBuilder b;
  b.add(integer_type("Small", range(3, -2, 4)));
  const auto m = parse(b);
  auto decoded = BsnCodec::decode(m, 0, bits({{0b101, 3}}), std::nullopt, 0).value();
  EXPECT_EQ(decoded.value, BsnValue::integer(3));
  EXPECT_EQ(decoded.bits, 3u);
  auto too_big = BsnCodec::decode(m, 0, bits({{0b111, 3}}), std::nullopt, 0);
  EXPECT_EQ(too_big.error().message(),
            "bsn protocol error: decoded value 5 exceeds BSN range maximum 4; type Small (#0, Integer), bits 0..3");

  BitReader fixed_reader(Bytes{});
  EXPECT_EQ(BsnCodec::read_ranged_integer(fixed_reader, IntegerRange::fixed(9)).value(), 9);
  BitReader zero_bits(Bytes{});
  EXPECT_EQ(BsnCodec::read_ranged_integer(zero_bits, IntegerRange::range(0, -3, 0)).value(), -3);
  EXPECT_EQ(BsnCodec::read_ranged_length(zero_bits, IntegerRange::range(0, -3, 0)).error().message(),
            "bsn protocol error: decoded BSN length does not fit this platform");
}

TEST(DecodeTest, ByteRunsAlignAndStringsUseTheWidenedRange) {
  BlobBuilder b;
  const auto flag = b.add(simple_type(TypeKind::Bool, "Flag"));
  const auto digest = b.add(ranged_type(TypeKind::Blob, "Digest", fixed_length(4)));
  const auto data = b.add(ranged_type(TypeKind::ByteString, "Data", range(5, 0, 31)));
  const auto text = b.add(ranged_type(TypeKind::String, "Text", range(5, 0, 10)));
  const auto pair = b.add(struct_type("FlagDigest", {{"flag", flag}, {"digest", digest}}));
  const auto three = b.add(integer_type("Three", range(3, 0, 7)));
  const auto shifted = b.add(struct_type("Shifted", {{"pad", three}, {"data", data}}));
  const auto m = parse(b);

  // A fixed-length Blob reads no length: one bit, seven alignment bits, four bytes.
  auto decoded = BsnCodec::decode(m, pair, Bytes{0x01, 1, 2, 3, 4}, std::nullopt, 0).value();
  EXPECT_EQ(decoded.bits, 40u);
  EXPECT_EQ(decoded.value.as_struct()->get("digest")->value, BsnValue::bytes({1, 2, 3, 4}));

  // At bit 3 a 5-bit length ends exactly on the boundary: no bits skipped.
  decoded = BsnCodec::decode(m, shifted, Bytes{0b00010'101, 0xAA, 0xBB}, std::nullopt, 0).value();
  EXPECT_EQ(decoded.value.as_struct()->get("data")->value, BsnValue::bytes({0xAA, 0xBB}));
  EXPECT_EQ(decoded.bits, 24u);

  // The byte count of a String with range bits 5, max 10 takes 7 bits and may reach 40.
  BitWriter w;
  ASSERT_TRUE(w.write(40, 7));
  ASSERT_TRUE(w.write_bytes(Bytes(40, 'a'), true));
  decoded = BsnCodec::decode(m, text, w.bytes(), std::nullopt, 0).value();
  EXPECT_EQ(decoded.value, BsnValue::string(std::string(40, 'a')));
  EXPECT_EQ(BsnCodec::decode(m, text, bits({{41, 7}}), std::nullopt, 0).error().message(),
            "bsn protocol error: decoded value 41 exceeds BSN range maximum 40; type Text (#3, String), bits 0..7");

  // Invalid UTF-8 on the wire is replaced, not refused.
  BitWriter bad;
  ASSERT_TRUE(bad.write(3, 7));
  ASSERT_TRUE(bad.write_bytes(Bytes{'a', 0xFF, 'b'}, true));
  EXPECT_EQ(BsnCodec::decode(m, text, bad.bytes(), std::nullopt, 0).value().value, BsnValue::string("a\xEF\xBF\xBD"
                                                                                                    "b"));
}

TEST(DecodeTest, OptionalsChoicesAndVoids) {
  const auto m = parse(every_kind_builder());
  auto absent = BsnCodec::decode(m, kMaybeCount, Bytes{0xFE}, std::nullopt, 0).value();
  EXPECT_EQ(absent.value, BsnValue::none());
  EXPECT_EQ(absent.bits, 1u);

  EXPECT_EQ(BsnCodec::decode(m, kEither, bits({{1, 2}}), std::nullopt, 0).error().message(),
            "bsn protocol error: decoded choice index 1 is not declared; type Either (#6, Choice), bits 0..2");
  EXPECT_EQ(BsnCodec::decode(m, kEither, bits({{3, 2}, {1, 1}}), std::nullopt, 0).value().value,
            BsnValue::choice(3, BsnValue::boolean(true)));

  // An Enum decodes any value of its range, declared or not.
  EXPECT_EQ(BsnCodec::decode(m, kColour, bits({{3, 3}}), std::nullopt, 0).value().value, BsnValue::integer(2));

  const auto at_end = BsnCodec::decode(m, kNothing, Bytes{0xAB}, std::nullopt, 8).value();
  EXPECT_EQ(at_end.value, BsnValue());
  EXPECT_EQ(at_end.bits, 0u);
  EXPECT_EQ(BsnCodec::decode(m, kNothing, Bytes{0xAB}, 9, 0).error().message(),
            "bsn protocol error: bit count is outside the supplied buffer");
  EXPECT_EQ(BsnCodec::decode(m, kNothing, Bytes{0xAB}, 4, 5).error().message(),
            "bsn protocol error: bit position is outside the supplied buffer");
}

TEST(DecodeTest, FailuresCarryTheirContextsInnermostFirst) {
  BlobBuilder b;
  const auto small = b.add(integer_type("Small", range(3, -2, 4)));
  const auto items = b.add(wrapper_type(TypeKind::Array, "Items", small, range(3, 0, 7)));
  const auto flag = b.add(simple_type(TypeKind::Bool));
  const auto outer = b.add(struct_type("Outer", {{"flag", flag}, {std::nullopt, small}, {"items", items}}));
  const auto m = parse(b);

  // The second member is unnamed: its field context names "#1".
  EXPECT_EQ(BsnCodec::decode(m, outer, bits({{1, 1}, {7, 3}}), std::nullopt, 0).error().message(),
            "bsn protocol error: decoded value 5 exceeds BSN range maximum 4; type Small (#0, Integer), bits 1..4; "
            "field #1 of Outer (#3); type Outer (#3, Struct), bits 0..4");

  // An array element adds its position; an unnamed type shows as "unnamed".
  EXPECT_EQ(
      BsnCodec::decode(m, outer, bits({{0, 1}, {0, 3}, {2, 3}, {1, 3}, {7, 3}}), std::nullopt, 0).error().message(),
      "bsn protocol error: decoded value 5 exceeds BSN range maximum 4; type Small (#0, Integer), bits 10..13; "
      "array element [1]; type Items (#1, Array), bits 4..13; field items of Outer (#3); "
      "type Outer (#3, Struct), bits 0..13");
  EXPECT_EQ(BsnCodec::type_name(m, flag), "unnamed");
  EXPECT_EQ(BsnCodec::type_name(m, 99), "unnamed");

  // Running out of bits takes no context at all.
  auto short_input = BsnCodec::decode(m, outer, bits({{0, 1}, {0, 3}, {2, 3}}), 7, 0);
  EXPECT_EQ(short_input.error().kind(), ErrorKind::IncompleteFrame);
  EXPECT_EQ(short_input.error().message(), "incomplete frame: need 3 bits at position 7, only 0 remain");

  // Neither does a metadata failure met on the way.
  BlobBuilder dangling;
  dangling.add(struct_type("Holder", {{"missing", 99}}));
  EXPECT_EQ(BsnCodec::decode(parse(dangling), 0, Bytes{}, std::nullopt, 0).error().message(),
            "metadata error: BSN type id 99 is out of range");

  EXPECT_EQ(BsnCodec::with_bsn_context(error::Error::bsn("T"), "A").message(), "bsn protocol error: T; A");
  EXPECT_EQ(BsnCodec::field_context(m, "x", outer, error::Error::bsn("T")).message(),
            "bsn protocol error: T; field x of Outer (#3)");
}

TEST(DecodeTest, NumericRangeOfAShapeWithoutOne) {
  metadata::TypeShape shape;
  shape.kind = TypeKind::Bool;
  EXPECT_EQ(BsnCodec::numeric_range(shape).error().message(), "bsn protocol error: Bool schema has no numeric range");
  shape.range = IntegerRange::range(2, 0, 3);
  EXPECT_EQ(BsnCodec::numeric_range(shape).value(), IntegerRange::range(2, 0, 3));
}

TEST(DecodeTest, NestingIsBoundedAt256Levels) {
  BlobBuilder b;
  // Node { next: Optional<Node> }: every node costs two levels and one bit.
  b.add(struct_type("Node", {{"next", 1}}));
  b.add(wrapper_type(TypeKind::Optional, "MaybeNode", 0));
  b.add(wrapper_type(TypeKind::Alias, "Loop", 2));  // an alias of itself reads no bits at all
  const auto m = parse(b);

  // 127 present links and a closing 0: 256 levels, the most there may be.
  const Bytes deepest{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
  auto ok = BsnCodec::decode(m, 0, deepest, std::nullopt, 0);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->bits, 128u);

  auto too_deep = BsnCodec::decode(m, 0, Bytes(64, 0xFF), std::nullopt, 0);
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error().kind(), ErrorKind::Bsn);
  EXPECT_TRUE(
      too_deep.error().message().starts_with("bsn protocol error: BSN value nesting exceeds the limit of 256 levels; "
                                             "type MaybeNode (#1, Optional), bits 127..128"))
      << too_deep.error().message();

  auto loop = BsnCodec::decode(m, 2, Bytes{}, std::nullopt, 0);
  ASSERT_FALSE(loop);
  EXPECT_TRUE(loop.error().message().starts_with(
      "bsn protocol error: BSN value nesting exceeds the limit of 256 levels; type Loop (#2, Alias), bits 0..0"));
}

TEST(DecodeTest, WireCountsBuyNoWorkOrMemoryBeyondTheInput) {
  BlobBuilder b;
  const auto nothing = b.add(simple_type(TypeKind::Void, "Nothing"));
  const auto voids = b.add(wrapper_type(TypeKind::Array, "Voids", nothing, range(40, 0, (Int128{1} << 40) - 1)));
  const auto flag = b.add(simple_type(TypeKind::Bool, "Flag"));
  const auto flags = b.add(wrapper_type(TypeKind::Array, "Flags", flag, range(40, 0, (Int128{1} << 40) - 1)));
  const auto blob = b.add(ranged_type(TypeKind::ByteString, "Data", range(40, 0, (Int128{1} << 40) - 1)));
  const auto bits_type = b.add(ranged_type(TypeKind::BitArray, "Bits", range(40, 0, (Int128{1} << 40) - 1)));
  const auto m = parse(b);
  auto with_count = [](std::uint64_t count) { return bits({{count, 40}, {0, 8}}); };

  auto limit = BsnCodec::decode(m, voids, with_count(1'000'000), std::nullopt, 0);
  ASSERT_TRUE(limit) << limit.error();
  EXPECT_EQ(limit->value.as_array()->size(), 1'000'000u);
  EXPECT_EQ(BsnCodec::decode(m, voids, with_count(1'000'001), std::nullopt, 0).error().message(),
            "bsn protocol error: array of 1000001 elements whose type reads no bits exceeds the limit of "
            "1000000 elements; type Voids (#1, Array), bits 0..40");

  // Elements that read bits run out of input long before a trillion.
  for (std::uint32_t id : {flags, blob, bits_type}) {
    auto huge = BsnCodec::decode(m, id, with_count((std::uint64_t{1} << 40) - 1), std::nullopt, 0);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().kind(), ErrorKind::IncompleteFrame) << huge.error();
  }
}

// Found by fuzzing the metadata: arrays of arrays of values that read no
// bits, each array within its own limit, multiplied to a trillion values
// from a 97-byte schema and no input at all. The values that read no bits
// are bounded over the whole decoded value.
TEST(DecodeTest, ValuesThatReadNoBitsAreBoundedAcrossNesting) {
  BlobBuilder b;
  const auto nothing = b.add(simple_type(TypeKind::Void, "Nothing"));
  const auto wide = b.add(wrapper_type(TypeKind::Array, "Wide", nothing, fixed_length(1'000'000)));
  const auto wider = b.add(wrapper_type(TypeKind::Array, "Wider", wide, fixed_length(1'000'000)));
  const auto row = b.add(wrapper_type(TypeKind::Array, "Row", nothing, fixed_length(1'000)));
  const auto rows = b.add(wrapper_type(TypeKind::Array, "Rows", row, fixed_length(999)));
  const auto m = parse(b);

  // 999 rows of 1000 and the rows themselves: 999,999 values, the most there may be.
  auto most = BsnCodec::decode(m, rows, Bytes{}, std::nullopt, 0);
  ASSERT_TRUE(most) << most.error();
  EXPECT_EQ(most->value.as_array()->size(), 999u);
  EXPECT_EQ(most->bits, 0u);

  auto endless = BsnCodec::decode(m, wider, Bytes{}, std::nullopt, 0);
  ASSERT_FALSE(endless);
  EXPECT_EQ(endless.error().message(),
            "bsn protocol error: BSN value holds more than 1000000 values that read no bits; "
            "type Wide (#1, Array), bits 0..0; array element [0]; type Wider (#2, Array), bits 0..0");
}
