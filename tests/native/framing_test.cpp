// Record framing: the route header both ways, the route table look-up, and
// construction over metadata that lacks a name.

#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "bsn/value.hpp"
#include "native/protocol/zo2_native_protocol.hpp"
#include "native/stream/record_route.hpp"
#include "test_schema.hpp"

namespace {

using native::protocol::Zo2NativeProtocol;
using native::stream::RecordRoute;

// These tests pin the bit layout of the route header: a 6-bit command, a flag for the slot, then a
// 4-bit slot if the flag is set, 11 bits or 7 in total. Bytes fill from the low end, and a field
// that crosses into the next byte puts its high bits first. write_route_header and routing_header
// are checked as inverses, and encode_request appends the body behind that header. The remaining
// tests cover routes and type names that the protocol cannot resolve and the context added to
// decode errors.
TEST(Framing, EncodesAnEmptyBodyAsTwoBytes) {
  const auto protocol = native_test::generated_protocol();
  auto value = protocol.struct_value(protocol.types().enable_encryption, {});
  ASSERT_TRUE(value);
  auto bytes = protocol.encode_request(5, 1, protocol.types().enable_encryption, *value);
  ASSERT_TRUE(bytes) << bytes.error().message();
  // The empty struct adds no bits, so only the 11 header bits remain, padded to 16. 0x45 is
  // command 5 plus 64 for the slot flag; slot 1 has a clear top bit there and leaves 001 for the
  // second byte.
  EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{0x45, 0x01}));
  auto same = protocol.enable_encryption();
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, *bytes);
}

// The first byte is the command, plus 64 for the flag, plus 128 if the slot is 8 or more; the
// second holds the slot's low three bits. Command 54 with slot 13 gives 54 + 64 + 128 = 0xF6 and
// 13 & 7 = 0b101.
struct HeaderCase {
  std::uint8_t command;
  std::uint8_t slot;
  std::uint8_t first_byte;
  std::uint8_t second_low_bits;
};

class RouteHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(RouteHeader, HoldsCommandFlagAndSlotInElevenBits) {
  const auto protocol = native_test::generated_protocol();
  const HeaderCase c = GetParam();
  auto writer = protocol.write_route_header(c.command, c.slot);
  ASSERT_TRUE(writer);
  EXPECT_EQ(writer->bit_length(), 11u);
  ASSERT_EQ(writer->bytes().size(), 2u);
  EXPECT_EQ(writer->bytes()[0], c.first_byte);
  EXPECT_EQ(writer->bytes()[1] & 0x07, c.second_low_bits);
  // The five bits above the header stay clear; the payload starts there, at bit 11.
  EXPECT_EQ(writer->bytes()[1] & 0xF8, 0);

  auto route = native::stream::routing_header(writer->bytes());
  ASSERT_TRUE(route);
  EXPECT_EQ(*route, (RecordRoute{11, c.command, c.slot}));
}

// The last case, command 63 with slot 15, fills both fields to their limit; the next test goes one
// beyond each.
INSTANTIATE_TEST_SUITE_P(Examples, RouteHeader,
                         ::testing::Values(HeaderCase{5, 1, 0x45, 0b001}, HeaderCase{54, 13, 0xF6, 0b101},
                                           HeaderCase{0, 14, 0xC0, 0b110}, HeaderCase{63, 15, 0xFF, 0b111}));

TEST(Framing, RefusesACommandOrSlotTooWideForItsField) {
  const auto protocol = native_test::generated_protocol();
  auto command = protocol.write_route_header(64, 1);
  ASSERT_FALSE(command);
  EXPECT_EQ(command.error(), error::Error::bsn("value 64 does not fit in 6 bits"));
  auto slot = protocol.write_route_header(1, 16);
  ASSERT_FALSE(slot);
  EXPECT_EQ(slot.error(), error::Error::bsn("value 16 does not fit in 4 bits"));
}

TEST(Framing, ParsesHeadersWithAndWithoutSlot) {
  const std::uint8_t no_slot[] = {0x05};
  auto route = native::stream::routing_header(no_slot);
  ASSERT_TRUE(route);
  // Bit 6 of 0x05 is clear, so the header ends after 7 bits and the slot is absent, which is not
  // the same as slot 0.
  EXPECT_EQ(*route, (RecordRoute{7, 5, std::nullopt}));

  // The flag in 0x45 promises a slot, but only bit 7 is left of the four needed. The error is an
  // incomplete frame, as it is for empty input, since more bytes can complete the header.
  const std::uint8_t cut[] = {0x45};
  auto short_slot = native::stream::routing_header(cut);
  ASSERT_FALSE(short_slot);
  EXPECT_EQ(short_slot.error(), error::Error::incomplete_frame("need 4 bits at position 7, only 1 remain"));

  auto empty = native::stream::routing_header({});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), error::Error::incomplete_frame("need 6 bits at position 0, only 0 remain"));
}

TEST(Framing, UnknownRouteIsUnsupported) {
  const auto protocol = native_test::generated_protocol();
  auto type = protocol.incoming_type(7, 3);
  ASSERT_FALSE(type);
  EXPECT_EQ(type.error(), error::Error::unsupported_route(7, 3));
}

TEST(Framing, DecodeFailuresGainTheRouteContext) {
  const auto protocol = native_test::generated_protocol();
  // Resume response (slot 0, command 1) whose 2-bit result index is 3, which
  // the result choice does not declare.
  bsn::BitWriter writer = *protocol.write_route_header(1, 0);
  ASSERT_TRUE(writer.write(3, 2));
  writer.align();
  bsn::BitReader reader(writer.bytes());
  // decode_incoming_from reads the payload from the reader's position and takes the route
  // separately, so the header has to be skipped first.
  ASSERT_TRUE(reader.set_position(11));
  auto decoded = protocol.decode_incoming_from(reader, RecordRoute{11, 1, 0});
  ASSERT_FALSE(decoded);
  EXPECT_TRUE(decoded.error().is(error::ErrorKind::Bsn));
  const auto type = *protocol.incoming_type(0, 1);
  const std::string text(decoded.error().text());
  EXPECT_EQ(text.rfind("decoded choice index 3 is not declared", 0), 0u) << text;
  const std::string context = fmt::format(
      "; native route slot=0 command=1, root Battlenet::Client::Authentication::ResumeResponse "
      "(#{}), payload bits 0..2",
      type);
  // Keeps the unsigned subtraction in the next line from wrapping when the text is shorter than
  // the context.
  ASSERT_GE(text.size(), context.size());
  EXPECT_EQ(text.substr(text.size() - context.size()), context);

  bsn::BitReader no_slot(writer.bytes());
  auto refused = protocol.decode_incoming_from(no_slot, RecordRoute{7, 1, std::nullopt});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), error::Error::native_protocol("native server record has no service slot"));
}

TEST(Framing, MetadataWithoutAListedTypeCannotBeUsed) {
  std::string text = native_test::schema_description_text();
  // The trailing " =" picks the declaration of the type and not a mere use of its name.
  const std::string name = "type Battlenet::Client::Toon::Welcome =";
  const auto at = text.find(name);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, name.size(), "type Battlenet::Client::Toon::Greeting =");
  // The name is looked up while the protocol is being made, so a missing type fails here and not
  // at the first record that needs it.
  auto protocol = Zo2NativeProtocol::make(native_test::metadata_from(text));
  ASSERT_FALSE(protocol);
  EXPECT_EQ(protocol.error(),
            error::Error::metadata("expected one native type named Battlenet::Client::Toon::Welcome, found 0"));
}

}  // namespace
