// Schema look-ups by name and the struct value builder, over small schemas.

#include <gtest/gtest.h>

#include "bsn/codec.hpp"
#include "native/protocol/zo2_native_protocol.hpp"
#include "test_schema.hpp"

namespace {

using bsn::BsnValue;
using native::protocol::FieldList;
using native::protocol::Zo2NativeProtocol;

// The route table and request names must exist for a protocol to be built,
// so every small schema starts from the generated description.
Zo2NativeProtocol protocol_with(std::string_view extra) {
  // The extra text is joined to the generated description and compiled with it as one schema, so
  // its type names must not clash with the names already there.
  return *Zo2NativeProtocol::make(
      native_test::metadata_from(native_test::schema_description_text() + std::string(extra)));
}

// Looks ids up by name because the small schema follows the generated description, so its numbers
// depend on what comes before it.
std::uint32_t id_of(const Zo2NativeProtocol& p, std::string_view name) { return *p.metadata().unique_type_id(name); }

// The types are shaped for the tests below. Target has names that differ from likely misspellings
// by case or length, Pick skips index 1 so that an index differs from a position, and Loop is an
// alias of itself.
const char* const kSchema = R"(
type T::Target = struct { m_toonList: u8, m_flag: optional bool, M_Case: u8 }
type T::Inner = alias T::Target
type T::Outer = alias T::Inner
type T::Loop = alias T::Loop
type T::Holder = struct { m_loop: T::Loop }
type T::Pick = choice(2, 0, 3) { 0 first: u8, 2 second: T::Target }
type T::Colour = enum(2, 0, 3) { 0 red, 1 green }
type T::Number = u8
type T::Required = struct { m_a: T::Number, m_b: optional u8 }
type T::List = array(3, 0, 7) of T::Number
)";

// Outer leads to Inner and Inner to Target, so two steps must be followed. The finished value
// carries the id of Target, not that of the alias it was asked for.
TEST(RecordHelpers, ResolvesAliasChainsAndBuildsTheTargetStruct) {
  const auto p = protocol_with(kSchema);
  EXPECT_EQ(*p.resolve_alias(id_of(p, "T::Outer")), id_of(p, "T::Target"));
  FieldList fields;
  fields.emplace_back("m_toonList", BsnValue::integer(3));
  auto value = p.struct_value(id_of(p, "T::Outer"), std::move(fields));
  ASSERT_TRUE(value);
  EXPECT_EQ(value->as_struct()->type_id, id_of(p, "T::Target"));
}

// Following Loop would go round without end, so it has to stop with an error.
TEST(RecordHelpers, AnAliasCycleFailsEverywhere) {
  const auto p = protocol_with(kSchema);
  const auto cycle = error::Error::native_protocol("native metadata contains an alias cycle");
  EXPECT_EQ(p.resolve_alias(id_of(p, "T::Loop")).error(), cycle);
  FieldList fields;
  fields.emplace_back("m_loop", BsnValue());
  // Holder itself is a proper struct. The cycle is met through the type of m_loop, so one field is
  // enough to make the build fail.
  EXPECT_EQ(p.struct_value(id_of(p, "T::Holder"), std::move(fields)).error(), cycle);
}

TEST(RecordHelpers, NamesMatchExactly) {
  const auto p = protocol_with(kSchema);
  const auto target = id_of(p, "T::Target");
  // The first name is a prefix of m_toonList, and the other two differ from real members in case
  // alone.
  for (const char* name : {"m_toon", "m_toonlist", "m_case"}) {
    auto found = p.member_type(target, name);
    ASSERT_FALSE(found) << name;
    EXPECT_EQ(found.error(),
              error::Error::native_protocol(fmt::format("BSN struct {} has no field named {}", target, name)));
  }
  EXPECT_TRUE(p.member_type(target, "M_Case"));
}

TEST(RecordHelpers, MemberTypeOfChoiceEnumAndInteger) {
  const auto p = protocol_with(kSchema);
  // Variants of a choice can be looked up as members too, not just the fields of a struct.
  EXPECT_EQ(*p.member_type(id_of(p, "T::Pick"), "second"), id_of(p, "T::Target"));
  // An enum has no members in this sense, even though red is one of its value names. The message
  // says struct for these kinds as well.
  for (const char* type : {"T::Number", "T::Colour"}) {
    const auto id = id_of(p, type);
    auto found = p.member_type(id, "red");
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), error::Error::native_protocol(fmt::format("BSN struct {} has no field named red", id)));
  }
  auto variant = p.choice_variant(id_of(p, "T::Pick"), "second");
  ASSERT_TRUE(variant);
  // This is the declared index 2, not the variant's position in the list, which would be 1.
  EXPECT_EQ(variant->first, 2);
  EXPECT_EQ(variant->second, id_of(p, "T::Target"));
  const auto pick = id_of(p, "T::Pick");
  // A wrong name in a real choice and a type that is no choice at all give different messages.
  EXPECT_EQ(p.choice_variant(pick, "third").error(),
            error::Error::native_protocol(fmt::format("BSN choice {} has no variant named third", pick)));
  const auto number = id_of(p, "T::Number");
  EXPECT_EQ(p.choice_variant(number, "x").error(),
            error::Error::native_protocol(fmt::format("BSN type {} is not a choice", number)));
  EXPECT_EQ(p.array_element(number).error(),
            error::Error::native_protocol(fmt::format("BSN type {} is not an array", number)));
  EXPECT_EQ(*p.array_element(id_of(p, "T::List")), number);
  // The kind of the type is checked even when there are no fields to place.
  EXPECT_EQ(p.struct_value(number, {}).error(),
            error::Error::native_protocol(fmt::format("BSN type {} is not a struct", number)));
}

TEST(RecordHelpers, WrapsPlainValuesForOptionalMembers) {
  const auto p = protocol_with(kSchema);
  FieldList fields;
  fields.emplace_back("m_flag", BsnValue::boolean(true));
  auto wrapped = p.struct_value(id_of(p, "T::Target"), std::move(fields));
  ASSERT_TRUE(wrapped);
  // The caller passed a plain bool, and the builder added the optional because the schema declares
  // one.
  EXPECT_EQ(wrapped->as_struct()->fields.at(0).value, BsnValue::some(BsnValue::boolean(true)));
  // Index 1 is the place of m_flag in Target, although it is the first field in the list. Leaving
  // out m_toonList is accepted at this stage.
  EXPECT_EQ(wrapped->as_struct()->fields.at(0).index, 1);

  FieldList absent;
  // This value is already an optional, so it must stay as it is and not become an optional that
  // holds none.
  absent.emplace_back("m_flag", BsnValue::none());
  auto kept = p.struct_value(id_of(p, "T::Target"), std::move(absent));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->as_struct()->fields.at(0).value, BsnValue::none());
}

// Building a struct does not check that it is complete; encoding does. The error names the type of
// m_a, the required member, while the optional m_b may be absent.
TEST(RecordHelpers, EmptyListEncodesOnlyWithoutRequiredMembers) {
  const auto p = protocol_with(kSchema);
  const auto required = id_of(p, "T::Required");
  auto value = p.struct_value(required, {});
  ASSERT_TRUE(value);
  EXPECT_TRUE(value->as_struct()->fields.empty());
  auto encoded = p.encode_request(1, 1, required, *value);
  ASSERT_FALSE(encoded);
  EXPECT_EQ(encoded.error(),
            error::Error::bsn(fmt::format("required BSN field of type {} is missing", id_of(p, "T::Number"))));
  // The counterpart: this request type encodes from an empty field list.
  auto empty = p.struct_value(p.types().channel_list_request, {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(p.encode_request(21, 5, p.types().channel_list_request, *empty));
}

TEST(RecordHelpers, AMissingSecondNameFailsTheWholeList) {
  const auto p = protocol_with(kSchema);
  const auto target = id_of(p, "T::Target");
  FieldList fields;
  fields.emplace_back("m_toonList", BsnValue::integer(1));
  // The bad name stands between two good ones, so the whole call must fail instead of returning a
  // struct with the fields that were found.
  fields.emplace_back("m_nothing", BsnValue::integer(2));
  fields.emplace_back("M_Case", BsnValue::integer(3));
  auto value = p.struct_value(target, std::move(fields));
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error(),
            error::Error::native_protocol(fmt::format("BSN struct {} has no field named m_nothing", target)));
}

}  // namespace
