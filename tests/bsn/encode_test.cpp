/*
 * Encodes values against parsed schemas and compares the outcome with exact bytes, exact error
 * texts or a decode of the same bits. The schema comes from the shared fixture or from a
 * BlobBuilder local to the test, and is parsed before use; the two helpers then hide the
 * BitWriter, one giving back the bytes and the other the error text. Type ids are positions in the
 * order of the add calls, so the literal ids in the recursive schemas depend on that order. Error
 * texts are compared whole, which also pins that encoding, unlike decoding, adds no type or field
 * context to them.
 */
#include <gtest/gtest.h>

#include "error/try.hpp"
#include "schema_fixture.hpp"

using bsn::BitWriter;
using bsn::BsnCodec;
using bsn::BsnField;
using bsn::BsnStruct;
using bsn::BsnValue;
using error::ErrorKind;
using metadata::IntegerRange;
using namespace bsn_test;

namespace {

// TRY returns the codec's error to the caller, so bytes come out only when the whole value was
// written. The last byte is filled up with zero bits when the value ends inside it.
error::Result<Bytes> encode(const metadata::ProtocolMetadata& m, std::uint32_t type_id, const BsnValue& value) {
  BitWriter w;
  TRY(BsnCodec::encode_into(m, w, type_id, value));
  return std::move(w).take_bytes();
}

// A value that encodes without trouble gives "(no error)", so an unexpected success shows up as a
// readable text mismatch and error() is not called on a success.
std::string encode_error(const metadata::ProtocolMetadata& m, std::uint32_t type_id, const BsnValue& value) {
  BitWriter w;
  auto ok = BsnCodec::encode_into(m, w, type_id, value);
  if (ok) return "(no error)";
  return ok.error().message();
}

}  // namespace

// The three leading bits put every type at bit 3, so byte runs such as those of Data and Digest
// must skip to the next boundary on both sides. The decode is limited to the written bit length
// and starts at 3. Comparing its bit count with the written count catches a reader and writer that
// agree on the value but not on where it ends.
TEST(RoundTripTest, EveryKindDecodesToWhatWasEncoded) {
  const auto m = parse(every_kind_builder());
  const auto values = every_kind_values();
  for (std::uint32_t id = 0; id < kTypeCount; ++id) {
    BitWriter w;
    ASSERT_TRUE(w.write(0b101, 3));  // start off a byte boundary
    auto ok = BsnCodec::encode_into(m, w, id, values[id]);
    ASSERT_TRUE(ok) << id << ": " << ok.error();
    const std::uint64_t written = w.bit_length() - 3;
    auto decoded = BsnCodec::decode(m, id, w.bytes(), w.bit_length(), 3);
    ASSERT_TRUE(decoded) << id << ": " << decoded.error();
    EXPECT_EQ(decoded->value, values[id]) << id;
    EXPECT_EQ(decoded->bits, written) << id;
  }
}

// Pins the wire layout itself, which a round trip cannot do because both sides could change
// together.
TEST(RoundTripTest, WorkedLayoutsByteForByte) {
  const auto m = parse(every_kind_builder());
  const auto values = every_kind_values();
  struct Case {
    std::uint32_t id;
    Bytes bytes;
  };
  // Bytes fill from their lowest bit, but a field that crosses a byte edge puts its high bits
  // first. In Counts the count 3 takes bits 0 to 2, and the element 1 leaves its five high bits,
  // all zero, in byte 0, giving 0x03. Its low three bits open byte 1, giving 0x01. The low bits
  // 010 of element 2 and the five high ones of 255 make 0xFA, and the last three ones make 0x07.
  const Case cases[] = {
      {kCount, {200}},
      {kFlag, {0x01}},
      {kCounts, {0x03, 0x01, 0xFA, 0x07}},  // 3-bit count 3, then 1, 2, 255 split at the byte edges
      {kData, {0x02, 0xDE, 0xAD}},          // 4-bit count, aligned bytes
      {kBits, {0b111'01011, 0b101'11111}},  // 5-bit count 11, then the bits in stream order
      {kDigest, {1, 2, 3, 4}},              // fixed length: no count
      {kEither, {0b011}},                   // index 3, then false
      {kColour, {0b000}},                   // -1 is min: raw 0
      {kCode, {0x53, 0x32, 0x00, 0x00}},
      {kNothing, {}},
      {kMaybeCount, {0x07, 0x01}},  // presence bit, then 7: its high 7 bits, then its low bit
      {kCountAlias, {9}},
  };
  for (const auto& c : cases) {
    auto bytes = encode(m, c.id, values[c.id]);
    ASSERT_TRUE(bytes) << c.id << ": " << bytes.error();
    EXPECT_EQ(*bytes, c.bytes) << "type " << c.id;
  }
}

TEST(EncodeTest, ValueKindMustMatchTheSchemaKind) {
  const auto m = parse(every_kind_builder());
  // A FourCc value fits only kCode, so it is wrong for each type in the table. Together with the
  // integer check for kCode after the loop, all ids of the fixture are covered.
  const BsnValue wrong = BsnValue::four_cc(1);
  const std::pair<std::uint32_t, const char*> cases[] = {
      {kCounts, "array BSN value must be an array"},
      {kBits, "bit-array BSN value must be a bit array"},
      {kFlag, "bool BSN value must be bool"},
      {kEither, "choice BSN value must be a choice"},
      {kColour, "integer BSN value must be integer"},
      {kCount, "integer BSN value must be integer"},
      {kNothing, "void BSN value has the wrong type"},
      {kMaybeCount, "optional BSN value must be optional"},
      {kSingle, "float32 BSN value must be Float32"},
      {kDouble, "float64 BSN value must be Float64"},
      {kEverything, "BSN struct value must be a struct"},
      {kText, "string BSN value must be text"},
      {kData, "binary BSN value must be bytes"},
      {kDigest, "binary BSN value must be bytes"},
      {kCountAlias, "integer BSN value must be integer"},  // an alias takes its target's rule
  };
  for (const auto& [id, text] : cases) {
    EXPECT_EQ(encode_error(m, id, wrong), std::string("bsn protocol error: ") + text) << id;
  }
  // FourCc and integer values both hold a number, yet neither is accepted in place of the other.
  EXPECT_EQ(encode_error(m, kCode, BsnValue::integer(1)), "bsn protocol error: FourCC BSN value must be FourCc");
}

TEST(EncodeTest, ValueFaultsHaveTheirTexts) {
  // The two extra types are added after the fixture's own, so the ids in the Id enum stay valid.
  BlobBuilder b = every_kind_builder();
  // The value 5 used with this type lies inside [0, 5], so the refusal can come only from the
  // width of 100 bits.
  const auto wide = b.add(integer_type("Wide", range(100, 0, 5)));
  // A string is limited by its UTF-8 byte count, at four bytes for each unit of the maximum. A
  // maximum of 2 allows 8 bytes, and four euro signs take 12.
  const auto tiny_text = b.add(ranged_type(TypeKind::String, "TinyText", range(5, 0, 2)));
  const auto m = parse(b);
  struct Case {
    std::uint32_t id;
    BsnValue value;
    std::string text;
  };
  // Several values here lie inside the numeric range and still fail. Colour spans -1 to 5 but
  // declares only -1 and 4, so 3 is refused, although decoding accepts undeclared values. Either
  // spans 0 to 3 but declares only 0 and 3. The bit array claims 9 bits while its one byte holds
  // 8.
  const Case cases[] = {
      {kCount, BsnValue::integer(300), "value 300 is outside BSN range [0, 255]"},
      {kCount, BsnValue::integer(-1), "value -1 is outside BSN range [0, 255]"},
      {kColour, BsnValue::integer(3), fmt::format("enum value 3 is not declared by type {}", int{kColour})},
      {kEither, BsnValue::choice(1, BsnValue::boolean(true)),
       fmt::format("choice index 1 is not declared by type {}", int{kEither})},
      {kEither, BsnValue::choice(3, BsnValue::integer(1)), "bool BSN value must be bool"},
      {kBits, BsnValue::bit_array({{0xFF}, 9}), "bit-array length is outside its supplied buffer"},
      {kDigest, BsnValue::bytes({1, 2, 3}), "value 3 is outside BSN range [4, 4]"},
      {kCounts, BsnValue::array(std::vector<BsnValue>(8, BsnValue::integer(0))), "value 8 is outside BSN range [0, 7]"},
      {kCounts, BsnValue::array({BsnValue::integer(1), BsnValue::integer(256)}),
       "value 256 is outside BSN range [0, 255]"},
      {kMaybeCount, BsnValue::some(BsnValue::boolean(true)), "integer BSN value must be integer"},
      {tiny_text, BsnValue::string("€€€€"), "value 12 is outside BSN range [0, 8]"},
      {wide, BsnValue::integer(5), "integer fields wider than 64 bits are unsupported"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_error(m, c.id, c.value), "bsn protocol error: " + c.text) << c.text;
  }
  // Four three-byte characters make 12 bytes, within a max of 3 (limit 12).
  EXPECT_TRUE(encode(m, kText, BsnValue::string("€€€€")));

  BitWriter w;
  const Int128 two_to_64 = Int128{1} << 64;
  // The value 0 is within the range, but what goes on the wire is its distance from the minimum.
  // Here that is 2^64, one more than 64 bits can hold.
  EXPECT_EQ(BsnCodec::write_ranged_integer(w, IntegerRange::range(64, -two_to_64, two_to_64), 0).error().message(),
            "bsn protocol error: ranged BSN value exceeds 64 bits");
  // The maximum of 20 admits 17, but 4 bits reach only 15, so the width is checked apart from the
  // range.
  EXPECT_EQ(BsnCodec::write_ranged_integer(w, IntegerRange::range(4, 0, 20), 17).error().message(),
            "bsn protocol error: value 17 does not fit in 4 bits");
  EXPECT_TRUE(BsnCodec::write_ranged_integer(w, IntegerRange::fixed(3), 3));
  // The writer is shared by the three calls above. A length of 0 shows that a fixed range writes
  // nothing and that the two refused writes left no bits behind.
  EXPECT_EQ(w.bit_length(), 0u);
}

TEST(EncodeTest, StructMembersMatchByIndexWithDefaultsForTheMissing) {
  BlobBuilder b;
  const auto count = b.add(integer_type("Count", range(8, 0, 255)));
  const auto maybe = b.add(wrapper_type(TypeKind::Optional, "MaybeCount", count));
  const auto nothing = b.add(simple_type(TypeKind::Void, "Nothing"));
  const auto empty = b.add(struct_type("Empty", {}));
  const auto empty_alias = b.add(wrapper_type(TypeKind::Alias, "EmptyAlias", empty));
  const auto record =
      b.add(struct_type("Record", {{"a", count}, {"b", maybe}, {"c", nothing}, {"d", empty_alias}, {"e", count}}));
  const auto m = parse(b);

  // The name is left out because members are matched by index alone.
  auto field = [](Int128 index, Int128 value) { return BsnField{index, std::nullopt, BsnValue::integer(value)}; };
  const BsnValue in_order = BsnValue::structure(BsnStruct{record, {field(0, 1), field(4, 2)}});
  // The type id 99 differs from the record's own and the encoding still succeeds with the same
  // bytes: the schema type passed to the codec decides the layout.
  const BsnValue reversed = BsnValue::structure(BsnStruct{99, {field(4, 2), field(0, 1)}});
  // The omitted Optional is one 0 bit; Void and the empty struct write nothing.
  EXPECT_EQ(encode(m, record, in_order).value(), (Bytes{0x01, 0x02, 0x00}));
  EXPECT_EQ(encode(m, record, reversed).value(), encode(m, record, in_order).value());

  // Of two fields with one index the later is written; undeclared indices are ignored.
  const BsnValue duplicated =
      BsnValue::structure(BsnStruct{record, {field(0, 1), field(4, 2), field(0, 9), field(7, 7)}});
  // Member a becomes 9 in the first byte. The absent bit for b comes next, then the high seven
  // bits of 2, which makes 0x02, and its low bit opens the third byte.
  EXPECT_EQ(encode(m, record, duplicated).value(), (Bytes{0x09, 0x02, 0x00}));

  // Member e is a plain integer and has no default, so leaving it out is an error that names the
  // member's type id, not its index.
  EXPECT_EQ(encode_error(m, record, BsnValue::structure(BsnStruct{record, {field(0, 1)}})),
            fmt::format("bsn protocol error: required BSN field of type {} is missing", count));

  // Decoding gives the declared order, the names and the defaults back.
  const auto decoded = BsnCodec::decode(m, record, encode(m, record, reversed).value(), std::nullopt, 0).value();
  // The fields went in as 4 then 0 and come back as 0 to 4. Member d shows type_id 3, that of
  // Empty, because the alias with id 4 is resolved to its target.
  EXPECT_EQ(bsn::debug_text(decoded.value),
            "Struct(BsnStruct { type_id: 5, fields: [BsnField { index: 0, name: Some(\"a\"), value: Integer(1) }, "
            "BsnField { index: 1, name: Some(\"b\"), value: Optional(None) }, "
            "BsnField { index: 2, name: Some(\"c\"), value: Void }, "
            "BsnField { index: 3, name: Some(\"d\"), value: Struct(BsnStruct { type_id: 3, fields: [] }) }, "
            "BsnField { index: 4, name: Some(\"e\"), value: Integer(2) }] })");

  BitWriter w;
  ASSERT_TRUE(BsnCodec::encode_struct(m, w, m.shape(record).value(), *reversed.as_struct()));
  EXPECT_EQ(w.bytes(), (Bytes{0x01, 0x02, 0x00}));
}

TEST(EncodeTest, DefaultsExistOnlyForEmptyForms) {
  BlobBuilder b;
  const auto count = b.add(integer_type("Count", range(8, 0, 255)));
  const auto maybe = b.add(wrapper_type(TypeKind::Optional, "MaybeCount", count));
  const auto nothing = b.add(simple_type(TypeKind::Void, "Nothing"));
  const auto empty = b.add(struct_type("Empty", {}));
  const auto alias = b.add(wrapper_type(TypeKind::Alias, "MaybeAlias", maybe));
  // Full would write no bits, yet it has no default: a struct gets one only when it declares no
  // members.
  const auto full = b.add(struct_type("Full", {{"n", nothing}}));
  const auto m = parse(b);
  EXPECT_EQ(BsnCodec::encode_default(m, nothing).value(), BsnValue());
  EXPECT_EQ(BsnCodec::encode_default(m, maybe).value(), BsnValue::none());
  EXPECT_EQ(BsnCodec::encode_default(m, empty).value(), BsnValue::structure(BsnStruct{empty, {}}));
  EXPECT_EQ(BsnCodec::encode_default(m, alias).value(), BsnValue::none());
  for (std::uint32_t id : {count, full}) {
    EXPECT_EQ(BsnCodec::encode_default(m, id).error().message(),
              fmt::format("bsn protocol error: required BSN field of type {} is missing", id));
  }
  // An id beyond the schema is reported as a metadata error, not as a missing field.
  EXPECT_EQ(BsnCodec::encode_default(m, 42).error().kind(), ErrorKind::Metadata);

  // A member of a type the metadata cannot give fails as the metadata does,
  // given or left to its default.
  BlobBuilder dangling;
  dangling.add(struct_type("Holder", {{"missing", 99}}));
  const auto d = parse(dangling);
  for (const BsnValue& holder : {BsnValue::structure(BsnStruct{0, {BsnField{0, "missing", BsnValue::integer(1)}}}),
                                 BsnValue::structure(BsnStruct{0, {}})}) {
    EXPECT_EQ(encode_error(d, 0, holder), "metadata error: BSN type id 99 is out of range");
  }
}

TEST(EncodeTest, NestingIsBoundedAt256Levels) {
  BlobBuilder b;
  // The member refers to id 1 before that type exists, so the order of these add calls must not
  // change.
  b.add(struct_type("Node", {{"next", 1}}));
  b.add(wrapper_type(TypeKind::Optional, "MaybeNode", 0));
  b.add(wrapper_type(TypeKind::Alias, "Loop", 2));
  b.add(struct_type("HoldsLoop", {{"loop", 2}}));
  const auto m = parse(b);

  // Builds the list from the inside out. Each link wraps the previous node in an optional and a
  // struct, which adds two levels.
  auto chain = [](int links) {
    BsnValue node = BsnValue::structure(BsnStruct{0, {}});  // next omitted: absent
    for (int i = 0; i < links; ++i) {
      node = BsnValue::structure(BsnStruct{0, {BsnField{0, "next", BsnValue::some(std::move(node))}}});
    }
    return node;
  };
  const std::string limit = "bsn protocol error: BSN value nesting exceeds the limit of 256 levels";
  // 127 links: 255 levels, and the omitted last member is a default one level down.
  EXPECT_TRUE(encode(m, 0, chain(127)));
  // One link more makes 2 * 128 + 1 = 257 levels, so the innermost struct is already too deep.
  EXPECT_EQ(encode_error(m, 0, chain(128)), limit);
  // The alias leads back to itself, so the integer is never compared with a real type and only the
  // depth limit ends the walk.
  EXPECT_EQ(encode_error(m, 2, BsnValue::integer(1)), limit);
  EXPECT_EQ(BsnCodec::encode_default(m, 2).error().message(), limit);
  // The omitted member sends the encoder into the default lookup, which has to obey the same
  // limit.
  EXPECT_EQ(encode_error(m, 3, BsnValue::structure(BsnStruct{3, {}})), limit);
}
