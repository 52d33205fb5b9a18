/*
 * Checks how single type records and their strings are read from a parsed blob, and how types are
 * looked up by name. Most cases describe types to BlobBuilder, parse the result and compare the
 * shape with what was described; the fault cases pass record bytes through unchanged. Type ids are
 * the order in which types were added, and expected errors name those ids, so adding a type in the
 * middle of a test shifts both. Damage to a record or a literal shows when that type is read, not
 * when the blob is parsed, so parse() succeeds in the fault tests too.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "metadata/protocol_metadata.hpp"
#include "metadata/record_readers.hpp"
#include "metadata_builder/type_descs.hpp"

using error::Int128;
using metadata::IntegerRange;
using metadata::ProtocolMetadata;
using metadata::TypeKind;
using metadata::TypeShape;
using namespace metadata_builder;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the bytes, so a test may go on changing its own vector and parse it again. ADD_FAILURE is
// used because the ASSERT macros need a function that returns void.
ProtocolMetadata parse(const Bytes& bytes) {
  auto m = ProtocolMetadata::parse(std::make_shared<const Bytes>(bytes));
  if (!m) ADD_FAILURE() << m.error();
  return std::move(m).value();
}

ProtocolMetadata parse(const BlobBuilder& b) { return parse(b.build()); }

// Puts the given bytes in the blob as the type's whole dump record, type byte included, so a test
// can write records that the other builders would not make.
TypeDesc raw(Bytes record, std::optional<std::string> name = "Broken") {
  TypeDesc t;
  t.name = std::move(name);
  t.raw_record = std::move(record);
  return t;
}

// Checks the error's kind on the way, so a comparison of the text covers both.
std::string metadata_text(const error::Error& e) {
  EXPECT_EQ(e.kind(), error::ErrorKind::Metadata) << e;
  return e.message();
}

}  // namespace

TEST(TypeKindTest, EveryKindHasItsName) {
  // In the order of the TypeKind values, which start at 0. The tag in a record is one higher:
  // FourCc is kind 7 and tag 8, Struct is kind 13 and tag 14.
  const char* names[] = {"Array",   "ByteString", "BitArray", "Blob",    "Bool",    "Choice", "Enum",   "FourCc",
                         "Integer", "Void",       "Optional", "Float32", "Float64", "Struct", "String", "Alias"};
  for (unsigned k = 0; k < 16; ++k) {
    EXPECT_EQ(metadata::type_kind_name(static_cast<TypeKind>(k)), names[k]);
  }
}

TEST(TypeShapeTest, EveryKindReadsBackAsWritten) {
  BlobBuilder b;
  // The returned id is used as target and member type further down; here count is 0 and flag is 1.
  const auto count = b.add(integer_type("Count", range(8, 0, 255)));
  const auto flag = b.add(simple_type(TypeKind::Bool, "Flag"));
  b.add(wrapper_type(TypeKind::Array, "Counts", count, range(4, 0, 10)));
  b.add(ranged_type(TypeKind::ByteString, "Data", range(6, 0, 40)));
  b.add(ranged_type(TypeKind::BitArray, "Bits", fixed_length(12)));
  b.add(ranged_type(TypeKind::Blob, "Digest", fixed_length(32)));
  // The indices 0 and 3 leave a gap on purpose: they must be read from the record, not counted up.
  b.add(indexed_type(TypeKind::Choice, "Either", range(2, 0, 3), {{0, "number", count}, {3, "flag", flag}}));
  b.add(indexed_type(TypeKind::Enum, "Colour", range(3, -1, 5), {{-1, "none", 0}, {4, "red", 0}}));
  b.add(simple_type(TypeKind::FourCc, "Code"));
  b.add(simple_type(TypeKind::Void, "Nothing"));
  b.add(wrapper_type(TypeKind::Optional, "MaybeCount", count));
  b.add(simple_type(TypeKind::Float32, "Single"));
  b.add(simple_type(TypeKind::Float64, "Double"));
  b.add(struct_type("Pair", {{"first", count}, {std::nullopt, flag}}));
  b.add(ranged_type(TypeKind::String, "Text", range(5, 0, 10)));
  b.add(wrapper_type(TypeKind::Alias, "CountAlias", count));
  const auto m = parse(b);

  // Ids follow the add calls above, from 0 for "Count" to 15 for "CountAlias".
  auto shape = [&](std::uint32_t id) { return m.shape(id).value(); };
  EXPECT_EQ(shape(0).range, IntegerRange::range(8, 0, 255));
  EXPECT_EQ(shape(0).integer_encoding, 7);
  EXPECT_EQ(shape(1).kind, TypeKind::Bool);
  EXPECT_EQ(shape(1).range, std::nullopt);
  EXPECT_EQ(shape(2).range, IntegerRange::range(4, 0, 10));
  EXPECT_EQ(shape(2).target, count);
  EXPECT_EQ(shape(3).range, IntegerRange::range(6, 0, 40));
  EXPECT_EQ(shape(4).range, IntegerRange::fixed(12));
  // A fixed length is marked by bit 7 of the type byte.
  EXPECT_TRUE(shape(4).flag7);
  EXPECT_EQ(shape(5).range, IntegerRange::fixed(32));

  const TypeShape either = shape(6);
  EXPECT_EQ(either.declared_indices, (std::vector<Int128>{0, 3}));
  EXPECT_EQ(either.member_type_ids, (std::vector<std::uint32_t>{count, flag}));
  EXPECT_EQ(either.member_names, (std::vector<std::optional<std::string>>{"number", "flag"}));

  const TypeShape colour = shape(7);
  EXPECT_EQ(colour.range, IntegerRange::range(3, -1, 5));
  // The minimum of -1 needs a signed encoding, 6, where "Count" above has the unsigned 7.
  EXPECT_EQ(colour.integer_encoding, 6);
  EXPECT_EQ(colour.declared_indices, (std::vector<Int128>{-1, 4}));
  // An Enum's members have an index and a name but no type, so the 0 given to the builder is not
  // stored as one.
  EXPECT_TRUE(colour.member_type_ids.empty());

  for (std::uint32_t id : {8u, 9u, 11u, 12u}) EXPECT_EQ(shape(id).range, std::nullopt) << id;
  EXPECT_EQ(shape(10).target, count);
  const TypeShape pair = shape(13);
  EXPECT_EQ(pair.kind, TypeKind::Struct);
  EXPECT_EQ(pair.type_id, 13u);
  EXPECT_EQ(pair.member_names, (std::vector<std::optional<std::string>>{"first", std::nullopt}));
  EXPECT_EQ(shape(14).range, IntegerRange::range(5, 0, 10));
  EXPECT_EQ(shape(15).target, count);

  const auto meta = m.type_metadata(13).value();
  EXPECT_EQ(meta.name, "Pair");
  // The type's own name comes first, then one entry for each member; an unnamed member keeps its
  // place so that names still line up with members.
  EXPECT_EQ(meta.strings, (std::vector<std::optional<std::string>>{"Pair", "first", std::nullopt}));
  EXPECT_EQ(meta.tag, 14);
  EXPECT_EQ(meta.record, b.dump_record(13));
}

TEST(TypeShapeTest, TypeByteFlagsAndIntegerEncodings) {
  BlobBuilder b;
  b.add(raw({0x48}, "Code"));                                // FourCc, bit 6
  // With bit 7 set a single length stands in place of the range: encoding 5, the four bytes 0, 0,
  // 0, 4, then the target id in four more.
  b.add(raw({0xC1, 0x05, 0, 0, 0, 4, 0, 0, 0, 0}, "Four"));  // Array, both bits, fixed length 4
  b.add(raw({0x09, 0x00, 0x08, 0xFF, 0x7F}, "Signed"));      // encoding 0: 0xFF is -1
  // The byte after the encoding holds the bit width in its low bits and a flag in bit 7, so 0x88
  // is 8 bits with the flag set.
  b.add(raw({0x09, 0x01, 0x88, 0xFF, 0xFF}, "Unsigned"));    // encoding 1: 0xFF is 255; range flag
  const auto m = parse(b);

  const auto code = m.type_metadata(0).value();
  EXPECT_EQ(code.tag, 8);
  // The flags are the top two bits of the type byte: 0x48 is 01 and tag 8, while 0xC1 below is 11
  // and tag 1.
  EXPECT_EQ(code.flags, 1);
  EXPECT_EQ(m.shape(0).value().kind, TypeKind::FourCc);
  EXPECT_TRUE(m.shape(0).value().flag6);

  const auto four = m.shape(1).value();
  EXPECT_EQ(m.type_metadata(1).value().flags, 3);
  EXPECT_EQ(four.kind, TypeKind::Array);
  EXPECT_EQ(four.range, IntegerRange::fixed(4));
  EXPECT_EQ(four.target, 0u);
  EXPECT_TRUE(four.flag6 && four.flag7);

  EXPECT_EQ(m.shape(2).value().range, IntegerRange::range(8, -1, 127));
  EXPECT_EQ(m.shape(3).value().range, IntegerRange::range(8, 255, 255, true));
}

TEST(TypeShapeTest, ImplicitIndicesSpanTheRange) {
  BlobBuilder b;
  const auto flag = b.add(simple_type(TypeKind::Bool, "Flag"));
  TypeDesc three = indexed_type(TypeKind::Struct, "Three", range(0, 0, 2),
                                {{0, "a", flag}, {0, std::nullopt, flag}, {0, "c", flag}});
  // The indices now come from the range: 0 to 2 gives 0, 1, 2, and the zeros passed with the
  // members play no part.
  three.implicit_indices = true;
  b.add(three);
  // The minimum is above the maximum, which means no members rather than an error.
  TypeDesc none = indexed_type(TypeKind::Struct, "None", range(0, 3, 2), {});
  none.implicit_indices = true;
  b.add(none);
  TypeDesc colours = indexed_type(TypeKind::Enum, "Colours", range(2, 0, 3), {});
  colours.implicit_indices = true;
  b.add(colours);
  const auto m = parse(b);

  const auto s = m.shape(1).value();
  EXPECT_EQ(s.declared_indices, (std::vector<Int128>{0, 1, 2}));
  EXPECT_EQ(s.member_type_ids, (std::vector<std::uint32_t>{flag, flag, flag}));
  EXPECT_EQ(s.member_names, (std::vector<std::optional<std::string>>{"a", std::nullopt, "c"}));
  EXPECT_TRUE(m.shape(2).value().declared_indices.empty());
  // An Enum whose string record holds only its name has no member names.
  EXPECT_EQ(m.shape(3).value().member_names, (std::vector<std::optional<std::string>>(4)));
}

TEST(TypeShapeTest, ImplicitIndexCountIsBoundedBeforeAnythingIsAllocated) {
  auto implicit_enum = [](Int128 min, Int128 max) {
    BlobBuilder b;
    TypeDesc t = indexed_type(TypeKind::Enum, "Wide", range(20, min, max), {});
    // Eight bytes and signed, so that both limits of a 64-bit integer can be written.
    t.range.encoding = 6;
    t.implicit_indices = true;
    b.add(t);
    return parse(b);
  };
  // The count is max - min + 1, so 0 to 999,999 is exactly a million and passes; one more is
  // refused.
  const auto exactly = implicit_enum(0, 999'999);
  EXPECT_EQ(exactly.shape_view(0).value().member_count(), 1'000'000u);
  EXPECT_EQ(metadata_text(implicit_enum(0, 1'000'000).shape(0).error()),
            "metadata error: indexed-type count is unreasonable");
  // Billions of billions: refused at once, never materialised.
  const auto huge = implicit_enum(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(metadata_text(huge.shape(0).error()), "metadata error: indexed-type count is unreasonable");
  EXPECT_EQ(metadata_text(huge.shape_view(0).error()), "metadata error: indexed-type count is unreasonable");
}

TEST(TypeShapeTest, EachRecordFaultHasItsText) {
  struct Case {
    Bytes record;
    std::string text;
  };
  // An indexed record is the type byte, the range, the encoding of the count, the count, then the
  // members. In the case with 0x0F, 0x42, 0x41 the count is 1,000,001, one above the limit, and it
  // is refused though no members follow. In the Struct case one member has its index 0 but two of
  // the four bytes of its type id.
  const Case cases[] = {
      {{0x00}, "unknown BSN type tag 0"},
      {{0x51}, "unknown BSN type tag 17"},  // bit 6 set as well: only the low six bits are the tag
      {{0x05, 0x00}, "Bool dump record for type 1 has 1 unparsed bytes"},
      {{0x10, 0, 0, 0, 0, 9}, "Alias dump record for type 1 has 1 unparsed bytes"},
      {{0x0B, 0, 0, 0}, "u32 metadata is truncated"},
      {{0x09}, "integer-range metadata is truncated"},
      {{0x09, 0x01}, "integer-range control byte is missing"},
      {{0x09, 0x08, 0x00, 0x00}, "unknown BSN integer encoding 8"},
      {{0x09, 0x01, 0x08, 0x00}, "integer metadata is truncated"},  // no max
      {{0x84, 0x03, 0x00}, "integer metadata is truncated"},
      {{0x01, 0x01, 0x04, 0x00, 0x0A, 0x00, 0x00}, "u32 metadata is truncated"},
      {{0x06, 0x01, 0x01, 0x00, 0x01}, "indexed-type count encoding is missing"},
      {{0x06, 0x01, 0x01, 0x00, 0x01, 0x02, 0x01}, "unsupported indexed-type count encoding 2"},
      {{0x07, 0x01, 0x08, 0x00, 0xFF, 0x05, 0x00, 0x0F, 0x42, 0x41}, "indexed-type count is unreasonable"},
      {{0x07, 0x01, 0x08, 0x00, 0xFF, 0x01, 0x02, 0x07}, "integer metadata is truncated"},
      {{0x0E, 0x01, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00}, "u32 metadata is truncated"},
      {{0x07, 0x01, 0x08, 0x00, 0xFF, 0x01, 0x01, 0x07, 0x00}, "Enum dump record for type 1 has 1 unparsed bytes"},
  };
  for (const auto& c : cases) {
    BlobBuilder b;
    // "Anchor" makes the broken type number 1, as the texts say. "Tail" puts a byte right after
    // the broken record, so a reader that ran past the record's end would find data there instead
    // of failing.
    b.add(integer_type("Anchor", range(1, 0, 1)));
    b.add(raw(c.record));
    b.add(simple_type(TypeKind::Bool, "Tail"));
    const auto m = parse(b);
    auto shape = m.shape(1);
    ASSERT_FALSE(shape) << c.text;
    EXPECT_EQ(metadata_text(shape.error()), "metadata error: " + c.text);
    // The view must refuse the same records with the same words as the full shape.
    EXPECT_EQ(metadata_text(m.shape_view(1).error()), "metadata error: " + c.text);
  }
}

TEST(TypeShapeTest, RecordReadersFollowTheirExamples) {
  const Bytes ff{0xFF};
  // The readers return the value and the position after it, so that calls can be chained.
  // Encodings 0 and 1 take one byte, signed and unsigned.
  EXPECT_EQ(metadata::read_bsn_integer(ff, 0, 0).value(), (std::pair<Int128, std::size_t>{-1, 1}));
  EXPECT_EQ(metadata::read_bsn_integer(ff, 0, 1).value(), (std::pair<Int128, std::size_t>{255, 1}));
  const Bytes wide{0x80, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(metadata::read_bsn_integer(wide, 0, 6).value().first, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(metadata::read_bsn_integer(wide, 0, 7).value().first, Int128{1} << 63);
  // Adding the eight bytes to this position would wrap round to 4, which a plain comparison with
  // the size would accept.
  EXPECT_EQ(metadata::read_bsn_integer(wide, SIZE_MAX - 3, 7).error().message(),
            "metadata error: integer metadata overflows");
  EXPECT_EQ(metadata::read_bsn_integer(wide, 0, 9).error().message(), "metadata error: unknown BSN integer encoding 9");
  EXPECT_EQ(metadata::read_u32(Bytes{0x0B, 0, 0, 0, 7}, 1).value(), (std::pair<std::uint32_t, std::size_t>{7, 5}));
  // Reading starts after the type byte: encoding 1, width 8, then 0 and 200, which ends at
  // position 5.
  const auto r = metadata::read_integer_range(Bytes{0x09, 1, 8, 0, 200}, false).value();
  EXPECT_EQ(r.first, IntegerRange::range(8, 0, 200));
  EXPECT_EQ(r.second, 5u);
}

TEST(TypeStringsTest, EachStringFaultHasItsText) {
  BlobBuilder b;
  b.add(integer_type("Anchor", range(1, 0, 1)));
  // 0xFF occurs in no valid UTF-8. The blob still parses, as names are decoded when they are asked
  // for.
  b.add(integer_type("Bad\xFFName", range(1, 0, 1)));
  b.add(integer_type("Last", range(1, 0, 1)));
  Bytes bytes = b.build();
  {
    const auto m = parse(bytes);
    EXPECT_EQ(metadata_text(m.type_metadata(1).error()), "metadata error: dump string is not valid UTF-8");
    EXPECT_EQ(metadata_text(m.shape(1).error()), "metadata error: dump string is not valid UTF-8");
    // The string region opens with the records of offsets; a literal may not be read from among
    // them.
    EXPECT_EQ(metadata_text(m.string_at(static_cast<std::uint32_t>(m.string_region_position())).error()),
              "metadata error: dump-string offset is outside the string region");
    EXPECT_EQ(metadata_text(m.string_at(static_cast<std::uint32_t>(bytes.size())).error()),
              "metadata error: dump-string offset is outside the string region");
    EXPECT_EQ(m.string_at(0).value(), std::nullopt);
    // The first id past the end, and one so large that four times it does not fit in 32 bits.
    for (std::uint32_t id : {3u, 4000000000u}) {
      const std::string text = fmt::format("metadata error: BSN type id {} is out of range", id);
      EXPECT_EQ(metadata_text(m.dump_record(id).error()), text);
      EXPECT_EQ(metadata_text(m.type_metadata(id).error()), text);
      EXPECT_EQ(metadata_text(m.string_offsets(id).error()), text);
      EXPECT_EQ(metadata_text(m.strings(id).error()), text);
      EXPECT_EQ(metadata_text(m.shape(id).error()), text);
    }
  }
  bytes.back() = 'x';  // the last literal, "Last", loses its NUL
  const auto m = parse(bytes);
  EXPECT_EQ(metadata_text(m.strings(2).error()), "metadata error: dump string is not NUL-terminated");
  // The types before the damaged literal can still be read.
  EXPECT_EQ(m.strings(0).value(), (std::vector<std::optional<std::string>>{"Anchor"}));
}

TEST(TypeStringsTest, StringRecordMustHoldWholeWords) {
  BlobBuilder b;
  // Two words, name and member, so this record is 8 bytes long. The member's type id 2 points
  // forward to "Flag".
  b.add(struct_type("First", {{"a", 2}}));
  b.add(struct_type("Second", {{"b", 2}}));
  b.add(simple_type(TypeKind::Bool, "Flag"));
  Bytes bytes = b.build();
  const auto probe = parse(bytes);
  // Moving the second record two bytes on leaves the first ten bytes long.
  const std::size_t entry = probe.string_table_position() + 4;
  // A record ends where the next begins, so moving the second from 8 to 10 bytes after the first
  // lengthens the first. Ten bytes are two words and a half, which is reported when the strings
  // are read.
  const std::uint32_t moved = probe.string_offset_table()[1] + 2;
  bytes[entry] = static_cast<std::uint8_t>(moved >> 24);
  bytes[entry + 1] = static_cast<std::uint8_t>(moved >> 16);
  bytes[entry + 2] = static_cast<std::uint8_t>(moved >> 8);
  bytes[entry + 3] = static_cast<std::uint8_t>(moved);
  const auto m = parse(bytes);
  EXPECT_EQ(metadata_text(m.string_offsets(0).error()), "metadata error: string record for type 0 is not u32-aligned");
  EXPECT_EQ(metadata_text(m.type_metadata(0).error()), "metadata error: string record for type 0 is not u32-aligned");
}

TEST(TypeLookupTest, NamesCompareWithoutRegardToCase) {
  BlobBuilder b;
  b.add(struct_type("ToonHandle", {}));
  b.add(struct_type("ToonFullName", {}));
  b.add(simple_type(TypeKind::Bool));
  b.add(simple_type(TypeKind::Bool, "Ärger"));
  b.add(simple_type(TypeKind::Bool, "twice"));
  b.add(simple_type(TypeKind::Bool, "TWICE"));
  const auto m = parse(b);

  EXPECT_EQ(m.unique_type_id("toonhandle").value(), 0u);
  // Folding ASCII letters alone would not match this, since Ä is two bytes in UTF-8.
  EXPECT_EQ(m.unique_type_id("ÄRGER").value(), 3u);
  EXPECT_EQ(metadata_text(m.unique_type_id("Twice").error()),
            "metadata error: expected one native type named Twice, found 2");
  EXPECT_EQ(metadata_text(m.unique_type_id("Missing").error()),
            "metadata error: expected one native type named Missing, found 0");

  // Reduces the matches to their ids, in the order in which find() returned them.
  auto ids = [](const std::vector<metadata::TypeMetadata>& found) {
    std::vector<std::uint32_t> out;
    for (const auto& t : found) out.push_back(t.type_id);
    return out;
  };
  EXPECT_EQ(ids(m.find("TOON", false).value()), (std::vector<std::uint32_t>{0, 1}));
  // The flag asks for the whole name: "toon" is a part of two names and equal to none.
  EXPECT_EQ(ids(m.find("toon", true).value()), std::vector<std::uint32_t>{});
  // The empty query matches every named type, never the unnamed one.
  EXPECT_EQ(ids(m.find("", false).value()), (std::vector<std::uint32_t>{0, 1, 3, 4, 5}));
}

TEST(TypeLookupTest, ABrokenTypeEndsTheSearch) {
  BlobBuilder b;
  b.add(simple_type(TypeKind::Bool, "Flag"));
  b.add(simple_type(TypeKind::Bool, "Bad\xC0\xAF"));
  const auto m = parse(b);
  // Type 0 matches exactly, yet the search goes on through the other names and fails on type 1.
  EXPECT_EQ(metadata_text(m.find("flag", true).error()), "metadata error: dump string is not valid UTF-8");
}
