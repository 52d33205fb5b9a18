// The schema description language that protocol/bsn is written in.

#include <memory>

#include <gtest/gtest.h>

#include "metadata/protocol_metadata.hpp"
#include "schema_dsl/compile.hpp"

namespace {

using metadata::TypeKind;

// Turns schema text into a compiled schema. It uses EXPECT because the ASSERT macros return
// without a value and so do not fit a function that returns one.
schema_dsl::CompiledSchema compiled(std::string_view text) {
  auto description = schema_dsl::parse(text, "test.bsn");
  EXPECT_TRUE(description) << description.error().message;
  auto result = schema_dsl::compile(*description);
  EXPECT_TRUE(result) << result.error().message;
  return std::move(*result);
}

// Takes the compiled schema through its byte form and back, so the tests compare what a reader of
// the bytes sees and not the compiler's own state. The buffer is passed in shared ownership.
metadata::ProtocolMetadata parsed(const schema_dsl::CompiledSchema& schema) {
  auto metadata =
      metadata::ProtocolMetadata::parse(std::make_shared<const std::vector<std::uint8_t>>(schema.builder.build()));
  EXPECT_TRUE(metadata) << metadata.error().message();
  return std::move(*metadata);
}

TEST(SchemaDescription, CompilesEveryKindIntoParseableRecords) {
  // Record uses Later and Shared before either is declared, so names must be resolved after the
  // whole text has been read.
  const auto schema = compiled(R"(
    header 0x1234
    # forward references resolve
    type A::Record = struct {
      m_flag: bool, m_code: fourcc, m_none: void, m_f: float32, m_d: float64
      m_small: u3, m_signed: i32, m_range: int(4, -3, 12)
      m_text: string(5, 2, 25), m_bytes: bytes(6, 0, 32), m_blob: blob[40], m_bits: bitarray(4, 0, 9)
      m_list: array(3, 0, 7) of A::Later, m_fixed: array[2] of u8
      m_opt: optional Shared, m_alias: alias u8
      m_pick: choice(2, 0, 3) { 0 a: void, 3 b: Shared }
      m_colour: enum(1, 0, 1) { 0 red, 1 blue }
    }
    let Shared = struct { m_x: u8 }
    type A::Later = struct { 5 m_five: u8, 9 _: u8 }
  )");
  const auto metadata = parsed(schema);
  EXPECT_EQ(metadata.header_word(), 0x1234u);
  // Record is the first type declared and gets id 0.
  EXPECT_EQ(schema.id("A::Record"), 0u);
  EXPECT_EQ(*metadata.unique_type_id("A::Later"), schema.id("A::Later"));
  // Covers the unnamed member types as well as the named ones; each id must give a readable shape.
  for (std::uint32_t id = 0; id < metadata.type_count(); ++id) {
    EXPECT_TRUE(metadata.shape(id)) << id;
  }
  auto later = metadata.shape(schema.id("A::Later"));
  ASSERT_TRUE(later);
  // Written indices are kept, so the members are 5 and 9 and not 0 and 1. The underscore stands
  // for a member without a name.
  EXPECT_EQ(later->declared_indices, (std::vector<error::Int128>{5, 9}));
  EXPECT_EQ(later->member_names[1], std::nullopt);
  auto record = metadata.shape(schema.id("A::Record"));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->member_names.size(), 18u);
  // Position 7 is m_range, counting m_flag as 0. A member added before it would shift this index.
  // The range -3 to 12 has 16 values, which just fit 4 bits.
  auto range = metadata.shape(record->member_type_ids[7]);
  EXPECT_EQ(range->range, metadata::IntegerRange::range(4, -3, 12));
}

// The outer member names differ, but the member types are the same, so both structs must point at
// the same type ids, including the one for the inner struct.
TEST(SchemaDescription, SharesStructurallyEqualUnnamedTypes) {
  const auto schema = compiled(R"(
    type S::One = struct { m_a: u32, m_b: struct { m_x: u8 } }
    type S::Two = struct { m_c: u32, m_d: struct { m_x: u8 } }
  )");
  const auto metadata = parsed(schema);
  const auto one = *metadata.shape(schema.id("S::One"));
  const auto two = *metadata.shape(schema.id("S::Two"));
  EXPECT_EQ(one.member_type_ids, two.member_type_ids);
}

struct BadCase {
  const char* text;
  const char* message;
};

class SchemaDescriptionErrors : public ::testing::TestWithParam<BadCase> {};

TEST_P(SchemaDescriptionErrors, NameTheProblemAndItsLine) {
  // A bad text may be refused by the parser or later by the compiler. The test takes the message
  // from whichever stage fails first.
  auto description = schema_dsl::parse(GetParam().text, "bad.bsn");
  std::string message;
  if (!description) {
    message = description.error().message;
  } else {
    auto result = schema_dsl::compile(*description);
    // Reached when parsing worked, so compiling has to fail or there is no message to read.
    ASSERT_FALSE(result);
    message = result.error().message;
  }
  EXPECT_EQ(message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SchemaDescriptionErrors,
    ::testing::Values(BadCase{"type A = struct { m_a: Missing }", "bad.bsn:1: unknown type 'Missing'"},
                      BadCase{"type A = u8\n\ntype a = u8",
                              "bad.bsn:3: type name 'a' collides with another name ignoring case"},
                      BadCase{"type A = u8\nlet A = u8", "bad.bsn:2: 'A' is declared twice"},
                      BadCase{"type A = u8\ntype B = A", "bad.bsn:2: type 'B' is a bare reference; write 'alias A'"},
                      BadCase{"type A = int(3, 0, 9)", "bad.bsn:1: range 0..9 does not fit 3 bits"},
                      BadCase{"type A = struct {\n  m_a: u8\n  m_a: u16 }", "bad.bsn:1: member 'm_a' appears twice"},
                      BadCase{"let L = optional L\ntype A = struct { m: L }",
                              "bad.bsn:1: 'L' refers to itself without a named type between"},
                      BadCase{"type A = choice(1, 0, 1) { m_a: u8 }", "bad.bsn:1: expected a declared index"},
                      BadCase{"type A = struct { m_a u8 }", "bad.bsn:1: expected ':'"},
                      BadCase{"type A = array(3, 0, 7) u8", "bad.bsn:1: expected 'of'"}));

// A let that contains itself is refused above, but a named alias has an id of its own to point at,
// so this compiles. The cycle becomes an error when something tries to resolve it.
TEST(SchemaDescription, AnAliasMayNameItself) {
  const auto schema = compiled("type Loop = alias Loop");
  const auto metadata = parsed(schema);
  auto shape = metadata.shape(schema.id("Loop"));
  ASSERT_TRUE(shape);
  EXPECT_EQ(shape->kind, TypeKind::Alias);
  EXPECT_EQ(shape->target, schema.id("Loop"));
}

}  // namespace
