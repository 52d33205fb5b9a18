// The shared readers of the incoming-record decoders: fixed fields, hand-
// packed texts with their bounds, value conversions with their labelled
// errors, and members read by name with their field context.

#include <gtest/gtest.h>

#include "bsn/bits.hpp"
#include "native/decode/primitives.hpp"
#include "test_schema.hpp"

namespace {

using bsn::BitReader;
using bsn::BitWriter;
using bsn::BsnValue;
using error::Int128;
namespace decode = native::decode;
using Bytes = std::vector<std::uint8_t>;

// The biased form stores the value plus 2^31, so raw 0 reads as INT32_MIN and raw 0x80000001 as 1.
TEST(DecodePrimitives, BiasedIntegersAndPlainFields) {
  struct Case {
    std::uint64_t raw;
    std::int32_t value;
  };
  for (const Case& c : {Case{0, INT32_MIN}, Case{0x80000000u, 0}, Case{0xFFFFFFFFu, INT32_MAX}, Case{0x80000001u, 1}}) {
    BitWriter w;
    ASSERT_TRUE(w.write(c.raw, 32));
    BitReader r(w.bytes());
    EXPECT_EQ(*decode::read_biased_i32(r), c.value) << c.raw;
  }
  BitWriter w;
  ASSERT_TRUE(w.write(0xBEEF, 16));
  ASSERT_TRUE(w.write(0xCAFEF00D, 32));
  BitReader r(w.bytes());
  EXPECT_EQ(*decode::read_u16(r), 0xBEEF);
  EXPECT_EQ(*decode::read_u32(r), 0xCAFEF00Du);
  // The two reads above used all 48 bits, so this one runs out of input and must report a
  // shortage, not a protocol error.
  auto short_read = decode::read_u16(r);
  ASSERT_FALSE(short_read);
  EXPECT_TRUE(short_read.error().is(error::ErrorKind::IncompleteFrame));
}

// A text record: `lead` bits before the length field, the field, junk bits
// up to the byte boundary, then the bytes.
Bytes text_record(unsigned lead, unsigned length_bits, std::uint64_t field, const std::string& bytes) {
  BitWriter w;
  // Sets every lead bit to one, for example 0b111 for a lead of 3, so a reader starting at the
  // wrong bit picks up a wrong length. The checks are EXPECT because ASSERT needs a function
  // returning void.
  EXPECT_TRUE(w.write(lead == 0 ? 0 : (1u << lead) - 1, lead));
  EXPECT_TRUE(w.write(field, length_bits));
  while (w.bit_length() % 8 != 0) EXPECT_TRUE(w.write(1, 1));  // junk the reader must skip
  EXPECT_TRUE(w.write_bytes(Bytes(bytes.begin(), bytes.end()), true));
  return w.bytes();
}

TEST(DecodePrimitives, TextsStartOnAByteBoundaryWithinTheirBounds) {
  struct Case {
    const char* what;
    unsigned lead;
    decode::TextShape shape;
    // The raw value written to the length field. It counts bytes above the shape's minimum, not
    // characters: for a toon name 0 means 2 bytes and 48 means 50.
    std::uint64_t field;
    std::string bytes;
    std::string expected;  // empty: expect `failure`
    std::string failure;
  };
  const std::string umlaut = "\xC3\xA4";  // two bytes, one character
  std::string twenty_five;
  // Gives 25 characters in 50 bytes. One more makes 52 bytes, still within the byte bound, so that
  // case can only fail on the character count.
  for (int i = 0; i < 25; ++i) twenty_five += umlaut;
  std::string longest;  // 1024 four-byte characters, 4096 bytes
  // Reaches the character limit and the byte limit of a long text at the same time.
  for (int i = 0; i < 1024; ++i) longest += "\xF0\x9F\x98\x80";
  // The leads vary the amount of junk. With the 7-bit toon name field, a lead of 1 ends exactly on
  // a byte boundary and needs none, while a lead of 3 ends at bit 10 and leaves 6 junk bits before
  // the text starts at bit 16. Cases that are over the byte bound carry no text, since the length
  // alone must refuse them.
  const std::vector<Case> cases = {
      {"shortest toon name", 0, decode::kToonNameText, 0, "ab", "ab", ""},
      {"field ends on a boundary", 1, decode::kToonNameText, 1, "abc", "abc", ""},
      {"25 two-byte characters", 3, decode::kToonNameText, 48, twenty_five, twenty_five, ""},
      {"26 two-byte characters", 3, decode::kToonNameText, 50, twenty_five + umlaut, "",
       "generated native string has too many characters"},
      {"101 bytes", 0, decode::kToonNameText, 99, "", "", "generated native string is too long"},
      {"not UTF-8", 2, decode::kToonNameText, 1, "a\xFF\xFE", "", "generated native string is not UTF-8"},
      {"overlong form", 0, decode::kMessageText, 2, "\xC0\xAF", "", "generated native string is not UTF-8"},
      {"empty message", 5, decode::kMessageText, 0, "", "", ""},
      {"longest long text", 0, decode::kLongText, 4096, longest, longest, ""},
      {"long text of 1025 characters", 0, decode::kLongText, 1025, std::string(1025, 'x'), "",
       "generated native string has too many characters"},
      {"long text one over", 0, decode::kLongText, 4097, "", "", "generated native string is too long"},
      {"channel name one over", 0, decode::kChannelText, 125, "", "", "generated native string is too long"},
      {"note of 128 characters", 0, decode::kNoteText, 128, std::string(128, 'n'), "",
       "generated native string has too many characters"},
  };
  for (const Case& c : cases) {
    const Bytes record = text_record(c.lead, c.shape.length_bits, c.field, c.bytes);
    BitReader r(record);
    // Steps over the lead bits so that reading begins at the length field, usually in the middle
    // of a byte.
    ASSERT_TRUE(r.set_position(c.lead));
    auto text = decode::read_text(r, c.shape);
    // The failure text picks the branch, not the expected text, because a successful read may
    // itself yield an empty string.
    if (c.failure.empty()) {
      ASSERT_TRUE(text) << c.what << ": " << text.error().message();
      EXPECT_EQ(*text, c.expected) << c.what;
      // The reader must stop exactly at the end of the record, having consumed the junk bits and
      // every text byte, or the next field would be read from the wrong place.
      EXPECT_EQ(r.position(), 8 * record.size()) << c.what;
    } else {
      ASSERT_FALSE(text) << c.what;
      EXPECT_EQ(text.error(), error::Error::native_protocol(c.failure)) << c.what;
    }
  }
}

TEST(DecodePrimitives, ATooLongLengthFailsBeforeAnyByteIsRead) {
  // The length field says 101 bytes and nothing follows: the bound is the
  // failure, not the shortage.
  BitWriter w;
  // With the toon name minimum of 2, a field of 99 stands for 101 bytes.
  ASSERT_TRUE(w.write(99, 7));
  BitReader r(w.bytes());
  auto text = decode::read_text(r, decode::kToonNameText);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), error::Error::native_protocol("generated native string is too long"));

  // A length within bounds whose bytes have not arrived is a shortage.
  BitWriter v;
  // A field of 3 asks for 5 bytes, which is allowed, so the missing bytes decide the outcome. The
  // two error kinds must stay apart: more input can cure a shortage but not a length out of
  // bounds.
  ASSERT_TRUE(v.write(3, 7));
  BitReader q(v.bytes());
  auto waiting = decode::read_text(q, decode::kToonNameText);
  ASSERT_FALSE(waiting);
  EXPECT_TRUE(waiting.error().is(error::ErrorKind::IncompleteFrame));
}

TEST(DecodePrimitives, ValueConversionsNameTheirField) {
  // The sum is done in 128 bits because in 64 bits it would wrap to 0.
  const Int128 two_64 = static_cast<Int128>(UINT64_MAX) + 1;
  struct Case {
    const char* what;
    BsnValue value;
    // No value here means the conversion must fail with `u32_failure`.
    std::optional<std::uint32_t> u32;
    std::string u32_failure;
  };
  // Optionals are unwrapped at any depth shown here, so 7 inside two of them reads as 7, while an
  // empty one has nothing to convert and counts as not an integer. Integers out of range get a
  // different message from values of the wrong type, and 2^32 is the first one too large.
  const std::vector<Case> u32_cases = {
      {"four-character code", BsnValue::four_cc(0xFFFFFFFFu), 0xFFFFFFFFu, ""},
      {"integer", BsnValue::integer(4294967295LL), 4294967295u, ""},
      {"optional integer", BsnValue::some(BsnValue::some(BsnValue::integer(7))), 7u, ""},
      {"minus one", BsnValue::integer(-1), std::nullopt, "field x is outside u32"},
      {"2^32", BsnValue::integer(4294967296LL), std::nullopt, "field x is outside u32"},
      {"empty optional", BsnValue::none(), std::nullopt, "field x is not an integer"},
      {"text", BsnValue::string("7"), std::nullopt, "field x is not an integer"},
  };
  for (const Case& c : u32_cases) {
    // The label passed in becomes the start of the error text, which is how a failure tells which
    // field it came from.
    auto got = decode::value_u32(c.value, "field x");
    if (c.u32) {
      ASSERT_TRUE(got) << c.what;
      EXPECT_EQ(*got, *c.u32) << c.what;
    } else {
      ASSERT_FALSE(got) << c.what;
      EXPECT_EQ(got.error(), error::Error::native_protocol(c.u32_failure)) << c.what;
    }
  }
  EXPECT_EQ(*decode::value_integer(BsnValue::some(BsnValue::integer(-9)), "n"), -9);
  // Unlike `value_u32`, this conversion does not take a four-character code as a number, though it
  // does look inside an optional.
  EXPECT_EQ(decode::value_integer(BsnValue::four_cc(1), "n").error(),
            error::Error::native_protocol("n is not an integer"));

  // 2^64 - 1 is the largest toon id and must survive the narrowing from 128 bits; one more is
  // refused instead of wrapping to 0.
  EXPECT_EQ(*decode::value_toon_id(BsnValue::integer(two_64 - 1)), UINT64_MAX);
  EXPECT_EQ(decode::value_toon_id(BsnValue::integer(two_64)).error(),
            error::Error::native_protocol("toon id is outside u64"));
  EXPECT_EQ(decode::value_toon_id(BsnValue::integer(-1)).error(),
            error::Error::native_protocol("toon id is outside u64"));
  EXPECT_EQ(decode::value_toon_id(BsnValue::none()).error(),
            error::Error::native_protocol("toon id is not an integer"));

  const BsnValue clan = BsnValue::integer(70001);
  EXPECT_EQ(*decode::member_clan_id(clan), 70001u);
  EXPECT_EQ(clan, BsnValue::integer(70001));  // read from a copy
  // The clan id goes by the u32 range as well, but with a label of its own that the caller does
  // not pass.
  EXPECT_EQ(decode::member_clan_id(BsnValue::integer(-3)).error(),
            error::Error::native_protocol("member clan id is outside u32"));

  EXPECT_EQ(*decode::value_bytes(BsnValue::some(BsnValue::bytes({1, 2})), "block"), (Bytes{1, 2}));
  EXPECT_EQ(decode::value_bytes(BsnValue::none(), "block").error(),
            error::Error::native_protocol("block is not bytes"));
  // A string is not accepted in place of bytes, even though its content could be copied as such.
  EXPECT_EQ(decode::value_bytes(BsnValue::string("ab"), "block").error(),
            error::Error::native_protocol("block is not bytes"));
}

TEST(DecodePrimitives, MembersReadByNameGainTheirFieldContext) {
  // In this schema `m_b` takes 3 bits but allows at most 5, and `m_x` takes 2 bits but allows at
  // most 2. The spare bit patterns let the test write values that fit the width and break the
  // range.
  const auto protocol = native_test::protocol_with(
      "type Test::Parent = struct { m_a: u8, m_b: int(3, 0, 5), m_c: optional Test::Inner }\n"
      "type Test::Inner = struct { m_x: int(2, 0, 2) }\n");
  const auto parent = *protocol.metadata().unique_type_id("Test::Parent");

  BitWriter w;
  ASSERT_TRUE(w.write(200, 8));
  ASSERT_TRUE(w.write(7, 3));  // above the range's maximum 5
  BitReader r(w.bytes());
  // The member is looked up by name but read at the reader's current position, so members have to
  // be decoded in the order they were written. This read leaves the reader at bit 8, where `m_b`
  // starts.
  auto a = decode::decode_member(protocol, parent, "m_a", r);
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, BsnValue::integer(200));
  auto b = decode::decode_member(protocol, parent, "m_b", r);
  ASSERT_FALSE(b);
  ASSERT_TRUE(b.error().is(error::ErrorKind::Bsn));
  // The codec's text with its own contexts, then the member's.
  const std::string b_text(b.error().text());
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  // Together with the suffix test below it leaves the codec's contexts in between open.
  EXPECT_EQ(b_text.rfind("decoded value 7 exceeds BSN range maximum 5; ", 0), 0u) << b_text;
  // The range runs from the member's first bit to the position after its last: 3 bits from bit 8
  // give 8..11.
  const std::string b_suffix = "; field Test::Parent.m_b, bits 8..11";
  EXPECT_EQ(b_text.substr(b_text.size() - b_suffix.size()), b_suffix) << b_text;

  // A failure inside a nested struct keeps the codec's own contexts first.
  BitWriter n;
  // A set presence bit comes first, then the 2-bit `m_x` holding 3, one above its maximum.
  ASSERT_TRUE(n.write(1, 1));
  ASSERT_TRUE(n.write(3, 2));
  BitReader q(n.bytes());
  auto c = decode::decode_member(protocol, parent, "m_c", q);
  ASSERT_FALSE(c);
  EXPECT_TRUE(c.error().is(error::ErrorKind::Bsn));
  const std::string text(c.error().text());
  EXPECT_EQ(text.rfind("decoded value 3 exceeds BSN range maximum 2", 0), 0u) << text;
  // The final context names the member that was asked for, not the nested `m_x`, and its range
  // covers the presence bit as well: 1 + 2 bits from 0 give 0..3.
  const std::string suffix = "; field Test::Parent.m_c, bits 0..3";
  EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix) << text;

  // With no input at all, an unknown name is still reported as such, so the lookup must come
  // before any read.
  BitReader empty(Bytes{});
  auto missing = decode::decode_member(protocol, parent, "m_z", empty);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            error::Error::native_protocol(fmt::format("BSN struct {} has no field named m_z", parent)));
  // The same empty reader with a member that exists gives a plain shortage, which must keep its
  // kind and not turn into a codec error when the field context is added.
  auto shortage = decode::decode_member(protocol, parent, "m_a", empty);
  ASSERT_FALSE(shortage);
  EXPECT_TRUE(shortage.error().is(error::ErrorKind::IncompleteFrame));
}

}  // namespace
