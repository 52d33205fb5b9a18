/*
 * Checks the value type by itself, with no schema or bit stream involved. Values of each kind are
 * built through the factory functions, then printed, searched by field name, copied and compared.
 * The debug texts are matched character by character, so other tests can rely on them to show a
 * whole nested value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bsn/value.hpp"

using bsn::BsnBitArray;
using bsn::BsnField;
using bsn::BsnStruct;
using bsn::BsnValue;
using error::Int128;
using namespace std::string_literals;

TEST(BsnValueTest, DebugTextOfEveryKind) {
  const BsnStruct id{7, {BsnField{0, "m_id", BsnValue::integer(5)}}};
  struct Case {
    BsnValue value;
    const char* text;
  };
  // Floats print in the shortest form that identifies them at their own width, so the float 0.1 is
  // not widened to a longer double. Whole numbers keep a ".0", and very large or small ones use an
  // exponent. In the string case the s suffix keeps the embedded zero byte, which would otherwise
  // end the text. Control characters are escaped, including U+0085 from its two bytes C2 85, while
  // é is printed as it is.
  const Case cases[] = {
      {BsnValue(), "Void"},
      {BsnValue::boolean(true), "Bool(true)"},
      {BsnValue::boolean(false), "Bool(false)"},
      {BsnValue::integer(-42), "Integer(-42)"},
      {BsnValue::integer(std::numeric_limits<Int128>::min()), "Integer(-170141183460469231731687303715884105728)"},
      {BsnValue::four_cc(0xFFFFFFFF), "FourCc(4294967295)"},
      {BsnValue::float32(1.0F), "Float32(1.0)"},
      {BsnValue::float32(0.1F), "Float32(0.1)"},
      {BsnValue::float64(0.1), "Float64(0.1)"},
      {BsnValue::float64(-2.5), "Float64(-2.5)"},
      {BsnValue::float64(1e20), "Float64(1e20)"},
      {BsnValue::float64(1.5e-7), "Float64(1.5e-7)"},
      {BsnValue::float64(-0.0), "Float64(-0.0)"},
      {BsnValue::float64(std::nan("")), "Float64(NaN)"},
      {BsnValue::float32(-std::numeric_limits<float>::infinity()), "Float32(-inf)"},
      {BsnValue::bytes({}), "Bytes([])"},
      {BsnValue::bytes({1, 2, 255}), "Bytes([1, 2, 255])"},
      {BsnValue::string("say \"hi\"\\\n\t\x01\x7F\xC2\x85\0é"s), R"(String("say \"hi\"\\\n\t\u{1}\u{7f}\u{85}\0é"))"},
      {BsnValue::bit_array(BsnBitArray{{255, 3}, 10}), "BitArray(BsnBitArray { data: [255, 3], bit_count: 10 })"},
      {BsnValue::array({}), "Array([])"},
      {BsnValue::array({BsnValue::integer(1), BsnValue()}), "Array([Integer(1), Void])"},
      {BsnValue::none(), "Optional(None)"},
      {BsnValue::some(BsnValue::boolean(true)), "Optional(Some(Bool(true)))"},
      {BsnValue::choice(3, BsnValue::string("x")), R"(Choice { index: 3, value: String("x") })"},
      {BsnValue::structure(id),
       R"(Struct(BsnStruct { type_id: 7, fields: [BsnField { index: 0, name: Some("m_id"), value: Integer(5) }] }))"},
      {BsnValue::structure(BsnStruct{2, {BsnField{1, std::nullopt, BsnValue()}}}),
       "Struct(BsnStruct { type_id: 2, fields: [BsnField { index: 1, name: None, value: Void }] })"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bsn::debug_text(c.value), c.text);
    // The fmt formatter must give the same text as debug_text.
    EXPECT_EQ(fmt::format("{}", c.value), c.text);
  }
  // Pins the numeric kind of a struct, so reordering the kinds before it fails here.
  EXPECT_EQ(static_cast<int>(BsnValue::structure(id).kind()), 12);
}

TEST(BsnValueTest, GetFindsTheFirstNamedFieldOnly) {
  const BsnStruct s{1,
                    {BsnField{0, std::nullopt, BsnValue::integer(0)}, BsnField{1, "a", BsnValue::integer(1)},
                     BsnField{2, "a", BsnValue::integer(2)}, BsnField{3, "b", BsnValue::none()}}};
  // This check is fatal because the next line dereferences the pointer.
  ASSERT_NE(s.get("a"), nullptr);
  EXPECT_EQ(s.get("a")->index, 1);
  EXPECT_EQ(s.get("b")->value, BsnValue::none());
  EXPECT_EQ(s.get("A"), nullptr);  // case-sensitive
  EXPECT_EQ(s.get(""), nullptr);   // an unnamed member is never found
}

TEST(BsnValueTest, CopiesAreDeepAndCompareEqual) {
  // Choice, optional, array and string are nested so that the copy has to reach through several
  // levels of owned values.
  BsnValue original = BsnValue::choice(1, BsnValue::some(BsnValue::array({BsnValue::string("x")})));
  BsnValue copy = original;
  EXPECT_EQ(copy, original);
  copy = BsnValue::choice(1, BsnValue::none());
  EXPECT_NE(copy, original);
  // The copy has been overwritten by now, so an unchanged text shows that the two shared no
  // storage.
  EXPECT_EQ(bsn::debug_text(original), R"(Choice { index: 1, value: Optional(Some(Array([String("x")]))) })");
  EXPECT_NE(BsnValue::integer(1), BsnValue::four_cc(1));  // same number, different kinds
}
