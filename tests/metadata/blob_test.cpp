/*
 * Checks how a metadata blob is taken apart into header, tables and records, and how blobs are
 * found inside a larger image. Each case builds a well-formed blob with BlobBuilder and, where a
 * fault is wanted, overwrites single big-endian words before the bytes go to the parser. The two
 * counts in the header fix where the tables lie, so a test works out its targets from the
 * undamaged bytes first. Errors are compared by text, which ties the tests to the wording and to
 * the order in which the parser makes its checks.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "metadata/protocol_metadata.hpp"
#include "metadata_builder/type_descs.hpp"

using metadata::ProtocolMetadata;
using metadata::SharedBlob;
using metadata::TypeKind;
using namespace metadata_builder;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Big-endian, with no bounds check: the caller must have four bytes from `at` on. The bytes 0, 0,
// 1, 2 give 0x0102.
std::uint32_t get32(const Bytes& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 24);
  b[at + 1] = static_cast<std::uint8_t>(v >> 16);
  b[at + 2] = static_cast<std::uint8_t>(v >> 8);
  b[at + 3] = static_cast<std::uint8_t>(v);
}

// The parser is handed this very pointer, which lets a test compare pointers to see that nothing
// was copied.
SharedBlob share(Bytes b) { return std::make_shared<const Bytes>(std::move(b)); }

// Two types: an 8-bit Integer "Count" and a Struct "Pair" of two of them.
Bytes pair_blob() {
  BlobBuilder b;
  const auto count = b.add(integer_type("Count", range(8, 0, 255)));
  b.add(struct_type("Pair", {{"first", count}, {"second", count}}));
  return b.build();
}

// Where the tables of a blob lie, read from its header.
struct Layout {
  // n is the number of types and d the length of the dump region in bytes. With n = 2 the dump
  // table is at 20, the dump region at 28, the string table at 28 + d and the string region at 36
  // + d.
  std::size_t n, d;
  std::size_t dump_table() const { return 20; }
  std::size_t dump_region() const { return 20 + 4 * n; }
  std::size_t string_table() const { return 20 + 4 * n + d; }
  std::size_t string_region() const { return 20 + 8 * n + d; }
};

// Must be given undamaged bytes: a changed word at 8 or 12 would move every position computed from
// it.
Layout layout_of(const Bytes& b) { return {get32(b, 8), get32(b, 12)}; }

}  // namespace

TEST(BlobParseTest, BuiltBlobParsesWithItsTables) {
  BlobBuilder builder;
  builder.add(integer_type("Count", range(8, 0, 255)));
  builder.add(struct_type("Pair", {{"first", 0}, {"second", 0}}));
  builder.set_header_word(0xCAFE);
  const Bytes bytes = builder.build();
  const auto blob = share(bytes);
  auto m = ProtocolMetadata::parse(blob);
  ASSERT_TRUE(m) << m.error();
  const Layout l = layout_of(bytes);
  EXPECT_EQ(m->blob(), blob);  // shared, not copied
  EXPECT_EQ(m->version(), 7u);
  EXPECT_EQ(m->header_word(), 0xCAFEu);
  EXPECT_EQ(m->type_count(), 2u);
  EXPECT_EQ(m->string_table_position(), l.string_table());
  EXPECT_EQ(m->string_region_position(), l.string_region());
  // Two string records of 4 and 12 bytes come before the literals, and the
  // first literal is the first type's name.
  EXPECT_EQ(m->literal_position(), l.string_region() + 16);
  EXPECT_EQ(m->string_at(static_cast<std::uint32_t>(m->literal_position())).value(), "Count");
  // The first dump record starts where the region does; the second entry is read back from byte
  // 24, the second word of the table.
  EXPECT_EQ(m->dump_offset_table(),
            (std::vector<std::uint32_t>{static_cast<std::uint32_t>(l.dump_region()), get32(bytes, 24)}));
}

TEST(BlobParseTest, EachHeaderAndTableFaultHasItsText) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    std::string text;
  };
  const Bytes base = pair_blob();
  const Layout l = layout_of(base);
  const std::size_t size = base.size();
  // The string records come first: one word for "Count" (its name) and three for "Pair" (name and
  // two members), so 4 + 12 = 16 bytes.
  const std::uint32_t literals = static_cast<std::uint32_t>(l.string_region() + 16);
  // Zeroing a count also changes the size the header describes, so "no types" and "no dump
  // records" show that the counts are checked before the size. An entry of size - 2 lies inside
  // the string region but has two bytes left, too few for a word.
  const Case cases[] = {
      {"19 bytes", [](Bytes& b) { b.resize(19); }, "metadata block is smaller than its header"},
      {"version 6", [](Bytes& b) { put32(b, 0, 6); }, "unsupported BSN metadata version 6"},
      {"no types", [](Bytes& b) { put32(b, 8, 0); }, "metadata block contains no types"},
      {"too many types, checked before the size", [](Bytes& b) { put32(b, 8, 1'000'001); },
       "metadata type count is unreasonable"},
      {"no dump records", [](Bytes& b) { put32(b, 12, 0); }, "metadata block contains no dump records"},
      {"one byte too long", [](Bytes& b) { b.push_back(0); },
       fmt::format("metadata size mismatch: header describes {} bytes, received {}", size, size + 1)},
      {"dump entry 0", [&](Bytes& b) { put32(b, l.dump_table() + 4, 0); },
       "dump offset for type 1 is outside its data region"},
      {"dump entry in the string table", [&](Bytes& b) { put32(b, l.dump_table(), l.string_table()); },
       "dump offset for type 0 is outside its data region"},
      {"string entry in the dump region", [&](Bytes& b) { put32(b, l.string_table() + 4, l.dump_region()); },
       "string offset for type 1 is outside its data region"},
      {"string record in the last three bytes", [&](Bytes& b) { put32(b, l.string_table() + 4, size - 2); },
       "u32 metadata is truncated"},
      {"every record starts with 0",
       [&](Bytes& b) {
         // The records of the two types start at 0 and 4 in the region, so these are their name
         // words. With both zero there is no literal offset from which to tell where the records
         // end.
         put32(b, l.string_region(), 0);
         put32(b, l.string_region() + 4, 0);
       },
       "metadata has no named dump strings"},
      {"first word into the dump region", [&](Bytes& b) { put32(b, l.string_region(), l.dump_region()); },
       "dump-string records point outside the string region"},
      {"record inside the literals", [&](Bytes& b) { put32(b, l.string_table() + 4, literals); },
       "dump-string records overlap literal strings"},
  };
  for (const auto& c : cases) {
    // A fresh copy each time, so that one case's damage does not reach the next.
    Bytes bytes = base;
    c.damage(bytes);
    auto m = ProtocolMetadata::parse(share(std::move(bytes)));
    ASSERT_FALSE(m) << c.what;
    EXPECT_EQ(m.error().kind(), error::ErrorKind::Metadata) << c.what;
    EXPECT_EQ(m.error().message(), "metadata error: " + c.text) << c.what;
  }
}

TEST(BlobParseTest, AcceptsTheLimitsItsChecksDraw) {
  const Bytes base = pair_blob();
  const Layout l = layout_of(base);

  // A million types passes the count check; only the size check refuses it.
  Bytes many = base;
  // One less than the count refused in the table of faults above. The size error proves that the
  // count check let it through.
  put32(many, 8, 1'000'000);
  auto m = ProtocolMetadata::parse(share(many));
  ASSERT_FALSE(m);
  EXPECT_NE(m.error().message().find("size mismatch"), std::string::npos);

  // A string table entry of 0 means "no strings" and is accepted.
  Bytes unnamed = base;
  put32(unnamed, l.string_table() + 4, 0);
  auto parsed = ProtocolMetadata::parse(share(unnamed));
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->string_offsets(1).value(), std::vector<std::uint32_t>{});
  EXPECT_EQ(parsed->type_metadata(1).value().name, std::nullopt);
}

TEST(BlobParseTest, TypesWithOneDumpOffsetShareTheRecord) {
  BlobBuilder b;
  b.add(simple_type(TypeKind::Bool, "Flag"));
  b.add(simple_type(TypeKind::Bool, "Other"));
  b.add(integer_type("Count", range(8, 0, 255)));
  Bytes bytes = b.build();
  // Type 0 now uses type 1's record; its own first byte belongs to no record.
  put32(bytes, 20, get32(bytes, 24));
  // Three table entries now hold two distinct offsets, hence two record ends. A Bool record is its
  // type byte alone, so the shared record is one byte long.
  auto m = ProtocolMetadata::parse(share(bytes));
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->dump_ends().size(), 2u);
  EXPECT_EQ(m->dump_record(0).value().size(), 1u);  // ends where type 2's record begins
  EXPECT_EQ(m->dump_record(0).value().data(), m->dump_record(1).value().data());
  EXPECT_EQ(m->shape(0).value().kind, TypeKind::Bool);
}

TEST(BlobParseTest, TableHelpersFollowTheirExamples) {
  EXPECT_EQ(metadata::read_offset_table(Bytes{0, 0, 0, 5, 0, 0, 0, 9}, 0, 2).value(),
            (std::vector<std::uint32_t>{5, 9}));
  // Reading no entries at the very end of the bytes is allowed.
  EXPECT_EQ(metadata::read_offset_table(Bytes{0, 0, 0, 5}, 4, 0).value(), std::vector<std::uint32_t>{});
  EXPECT_EQ(metadata::read_offset_table(Bytes{0, 0, 0, 5, 0, 0, 0}, 0, 2).error().message(),
            "metadata error: u32 metadata is truncated");
  EXPECT_TRUE(metadata::validate_offsets({0, 40}, 30, 50, true, "string"));
  EXPECT_EQ(metadata::validate_offsets({30, 0}, 30, 50, false, "dump").error().message(),
            "metadata error: dump offset for type 1 is outside its data region");
  // Duplicates and zeros drop out, leaving 20 and 30. A record ends where the next one starts, so
  // 20 ends at 30, and the last ends at the region's end, 50.
  const auto ends = metadata::record_ends({30, 20, 30, 0}, 50, true);
  EXPECT_EQ(ends.end_of(20), 30u);
  EXPECT_EQ(ends.end_of(30), 50u);
  EXPECT_EQ(ends.end_of(0), std::nullopt);
  EXPECT_EQ(metadata::nonzero_offsets({0, 7, 0, 3}), (std::vector<std::uint32_t>{7, 3}));
  EXPECT_EQ(metadata::smallest_nonzero({0, 9, 4}), 4u);
  EXPECT_EQ(metadata::smallest_nonzero({0, 0}), std::nullopt);
  // Offsets count bytes and need no alignment: offset 1 reads 0, 1, 2, 3. Offset 2 would need a
  // sixth byte.
  EXPECT_EQ(metadata::read_record_words(Bytes{0, 0, 1, 2, 3}, {0, 1}).value(),
            (std::vector<std::uint32_t>{0x0102, 0x010203}));
  EXPECT_EQ(metadata::read_record_words(Bytes{0, 0, 1, 2, 3}, {2}).error().message(),
            "metadata error: u32 metadata is truncated");
}

TEST(BlobScanTest, FindsEveryEmbeddedBlobInOrder) {
  const Bytes one = pair_blob();
  BlobBuilder b;
  b.add(simple_type(TypeKind::Void, "Nothing"));
  const Bytes two = b.build();

  Bytes image = one;
  image.insert(image.end(), two.begin(), two.end());
  auto found = metadata::find_metadata_blobs(image);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].first, 0u);
  EXPECT_EQ(found[1].first, one.size());
  // The blob found holds its own bytes and none of those in front of it.
  EXPECT_EQ(*found[1].second.blob(), two);
  EXPECT_EQ(found[1].second.type_count(), 1u);

  // The stray 0x07 stands just before the real version word, and the blob starts at the odd offset
  // 3, so the scan may not step by whole words.
  Bytes prefixed{0xDE, 0xAD, 0x07};
  prefixed.insert(prefixed.end(), one.begin(), one.end());
  found = metadata::find_metadata_blobs(prefixed);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].first, 3u);
}

TEST(BlobScanTest, DropsWhatDoesNotParseAndNeverFails) {
  // One byte short of the 20-byte header.
  EXPECT_TRUE(metadata::find_metadata_blobs(Bytes(19, 0)).empty());
  EXPECT_TRUE(metadata::find_metadata_blobs(Bytes{}).empty());

  // A header whose body runs past the image, then one whose body is broken.
  Bytes truncated = pair_blob();
  truncated.pop_back();
  EXPECT_TRUE(metadata::find_metadata_blobs(truncated).empty());
  Bytes broken = pair_blob();
  put32(broken, 20, 0);  // dump entry 0
  EXPECT_TRUE(metadata::find_metadata_blobs(broken).empty());

  // Noise around a blob: zeros before it, version bytes after it.
  Bytes image(64, 0);
  const Bytes blob = pair_blob();
  image.insert(image.end(), blob.begin(), blob.end());
  // Four of these bytes read as 0x07070707, not as version 7.
  image.insert(image.end(), 64, 0x07);
  const auto found = metadata::find_metadata_blobs(image);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].first, 64u);
}
