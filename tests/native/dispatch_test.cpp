// The route-to-decoder dispatch: every route of the incoming table reaches
// the decoder named for it, everything else the generic path; failures keep
// their kind and gain the route context; a record still arriving is only a
// shortage.

#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "bsn/bits.hpp"
#include "error/try.hpp"
#include "native/decode/dispatch.hpp"
#include "native/decode/route_decoders.hpp"
#include "schema_values.hpp"
#include "test_schema.hpp"

namespace {

using bsn::BitReader;
using bsn::BsnValue;
using native::model::IncomingKind;
using native::stream::RecordRoute;
namespace decode = native::decode;
using Bytes = std::vector<std::uint8_t>;

// kRoutes pairs a slot and command with the decoder pointer expected for it, and null stands for
// the generic path. The first test holds that list against both the protocol's route table and the
// dispatch rows, so the three must change together. The Incoming fixture then takes whole records
// through the protocol: record() encodes one, decode() sets a reader just behind the 11-bit route
// header and decodes the rest. The tests on it look at generically decoded values, at a record cut
// one bit short, and at the error texts for a bad payload, a route with no slot and an unlisted
// route.
struct RouteCase {
  std::uint8_t slot;
  std::uint8_t command;
  decode::RouteDecoder decoder;  // null: generic
};

// The incoming route table with the decoder each route must reach.
const std::vector<RouteCase> kRoutes = {
    {0, 0, nullptr},
    {0, 1, nullptr},
    {0, 2, nullptr},
    {0, 18, nullptr},
    {1, 1, nullptr},
    {1, 3, nullptr},
    {1, 11, nullptr},
    {1, 13, decode::route_message_frame},
    {1, 14, decode::route_game_site_info},
    {3, 6, decode::route_friend_toons},
    {3, 30, decode::route_friends},
    {3, 31, decode::route_account_blocks},
    {3, 33, decode::route_toon_blocks},
    {4, 0, decode::route_presence_update},
    {4, 1, decode::route_presence_announce},
    {4, 3, nullptr},
    {4, 4, nullptr},
    {5, 1, decode::route_membership},
    {5, 11, decode::route_chat_message},
    {5, 19, decode::route_whisper},
    {5, 22, decode::route_channel_list},
    {5, 26, decode::route_conference_descriptions},
    {5, 27, decode::route_chat_join},
    {5, 30, decode::route_whisper_echo},
    {10, 27, decode::route_current_season},
    {11, 9, decode::route_cache_items},
    {13, 46, decode::route_toon_clubs},
    {13, 51, decode::route_club_search},
    {13, 53, decode::route_member_clan_tag},
    {13, 54, decode::route_club_invite},
    {13, 55, decode::route_club_info},
    {13, 57, decode::route_club_settings},
    {14, 0, decode::route_profile_read},
    {14, 1, decode::route_profile_address_query},
    {14, 3, decode::route_toon_name_resolved},
    {14, 4, decode::route_settings_available},
    {15, 0, decode::route_toon_list},
    {15, 6, decode::route_toon_selected},
    {15, 10, decode::route_toon_welcome},
    {15, 14, nullptr},
};

TEST(Dispatch, EveryRouteReachesItsDecoder) {
  const auto table = native::protocol::incoming_route_table();
  // Equal sizes together with the look-up of each row below make the two lists the same set. That
  // holds only while kRoutes has no duplicate, since a repeated row could hide a route missing
  // from it.
  ASSERT_EQ(table.size(), kRoutes.size());
  std::set<std::pair<int, int>> listed;
  for (const auto& row : table) listed.emplace(row.slot, row.command);
  for (const RouteCase& c : kRoutes) {
    // The casts to int make a failure print numbers; a std::uint8_t would be streamed as a
    // character.
    EXPECT_TRUE(listed.count({c.slot, c.command})) << int(c.slot) << "," << int(c.command);
    EXPECT_EQ(decode::decoder_for(c.slot, c.command), c.decoder) << int(c.slot) << "," << int(c.command);
  }
  // Every dispatch row is a route of the table, sorted by slot then command.
  const auto rows = decode::dispatch_table();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_TRUE(listed.count({rows[i].slot, rows[i].command}));
    if (i > 0) {
      // Strictly less, so this rules out duplicate rows as well as wrong order. For example {5,
      // 30} before {10, 27} passes because the slot is compared first.
      EXPECT_LT(std::pair(rows[i - 1].slot, rows[i - 1].command), std::pair(rows[i].slot, rows[i].command));
    }
  }
  // Commands of a listed slot that the table does not name take the generic path.
  for (auto [slot, command] : {std::pair{1, 12}, {4, 2}, {5, 0}, {13, 50}, {15, 5}, {2, 0}, {12, 1}}) {
    // The last two pairs use slots 2 and 12, which kRoutes does not hold at all. Null is also the
    // answer for listed generic routes such as {1, 3}, so it does not tell a known route from an
    // unknown one; decode_incoming_from reports that difference as an unsupported route.
    EXPECT_EQ(decode::decoder_for(slot, command), nullptr);
  }
}

class Incoming : public ::testing::Test {
 protected:
  // Takes the slot first, while encode_request takes the command first; swapping them would
  // address another route. Callers may pass an empty field list.
  Bytes record(std::uint8_t slot, std::uint8_t command, native::protocol::FieldList fields) {
    auto type = protocol_.incoming_type(slot, command);
    auto value = peers::struct_with(protocol_, *type, std::move(fields));
    // EXPECT and not ASSERT, because ASSERT_* returns void and cannot stand in a method with a
    // return value.
    EXPECT_TRUE(value) << value.error().message();
    return *protocol_.encode_request(command, slot, *type, *value);
  }
  // The route is handed over ready made, not parsed from the bytes, so slot and command must match
  // those given to record(). A decode error goes back to the caller through TRY, and the two
  // checks after it run only on success.
  error::Result<native::model::IncomingMessage> decode(const Bytes& bytes, std::uint8_t slot, std::uint8_t command) {
    BitReader reader(bytes);
    EXPECT_TRUE(reader.set_position(11));
    auto decoded = TRY(protocol_.decode_incoming_from(reader, RecordRoute{11, command, slot}));
    EXPECT_EQ(decoded.first, *protocol_.incoming_type(slot, command));
    // Rounds the bit position up to bytes: 11 + 32 = 43 bits gives (43 + 7) / 8 = 6. The decoder
    // must therefore end inside the last byte, with only padding left.
    EXPECT_EQ((reader.position() + 7) / 8, bytes.size());
    return std::move(decoded.second);
  }

  native::protocol::Zo2NativeProtocol protocol_ = native_test::generated_protocol();
};

TEST_F(Incoming, GenericRoutesCarryTheWholeValue) {
  for (auto [slot, command] : {std::pair<std::uint8_t, std::uint8_t>{15, 14}, {0, 18}, {1, 3}, {4, 3}, {4, 4}}) {
    const Bytes bytes = record(slot, command, {});
    auto message = decode(bytes, slot, command);
    ASSERT_TRUE(message) << message.error().message();
    // incoming_if gives null when the message holds another kind, so this fails if one of these
    // routes gains a decoder of its own.
    const auto* reflected = native::model::incoming_if<IncomingKind::Reflected>(*message);
    ASSERT_NE(reflected, nullptr) << int(slot) << "," << int(command);
    ASSERT_NE(reflected->value.as_struct(), nullptr);
    EXPECT_EQ(reflected->value.as_struct()->type_id, *protocol_.incoming_type(slot, command));
  }
}

TEST_F(Incoming, ARecordOneBitShortIsAShortageUntilTheRestArrives) {
  native::protocol::FieldList fields;
  fields.emplace_back("m_version", BsnValue::integer(97364));
  const Bytes whole = record(1, 3, std::move(fields));
  ASSERT_EQ(whole.size(), 6u);  // 11 + 32 bits
  // 42 of the 43 bits are readable, so the 32-bit version lacks its last bit although its byte is
  // in the buffer.
  auto reader = BitReader::with_bit_length(whole, 42);
  ASSERT_TRUE(reader->set_position(11));
  auto partial = protocol_.decode_incoming_from(*reader, RecordRoute{11, 3, 1});
  ASSERT_FALSE(partial);
  EXPECT_TRUE(partial.error().is(error::ErrorKind::IncompleteFrame));
  // A shortage keeps its plain text without the route context, unlike the real decode failures
  // tested below.
  EXPECT_EQ(partial.error().text().find("native route"), std::string_view::npos);
  auto message = decode(whole, 1, 3);
  ASSERT_TRUE(message);
  EXPECT_EQ(native::model::incoming_kind(*message), IncomingKind::Reflected);
}

TEST_F(Incoming, FailuresKeepTheirKindAndGainTheRouteContext) {
  // A resume response (slot 0, command 1) whose 2-bit result index is 3,
  // which the type does not declare.
  bsn::BitWriter writer = *protocol_.write_route_header(1, 0);
  // The index lands in bits 11 and 12, and align() pads the 13 bits to two bytes. The context
  // counts from the end of the header, hence "payload bits 0..2".
  ASSERT_TRUE(writer.write(3, 2));
  writer.align();
  auto bsn_failure = decode(writer.bytes(), 0, 1);
  ASSERT_FALSE(bsn_failure);
  ASSERT_TRUE(bsn_failure.error().is(error::ErrorKind::Bsn));
  const std::string text(bsn_failure.error().text());
  // rfind with start position 0 can match only at the front, so this is a prefix test.
  EXPECT_EQ(text.rfind("decoded choice index 3 is not declared; ", 0), 0u) << text;
  const std::string context = fmt::format(
      "; native route slot=0 command=1, root Battlenet::Client::Authentication::ResumeResponse (#{}), "
      "payload bits 0..2",
      *protocol_.incoming_type(0, 1));
  EXPECT_EQ(text.substr(text.size() - context.size()), context) << text;

  BitReader no_slot(writer.bytes());
  // A 7-bit header is one without a slot. The bytes still hold a header with slot 0, so the
  // refusal follows from the route argument.
  auto refused = protocol_.decode_incoming_from(no_slot, RecordRoute{7, 1, std::nullopt});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), error::Error::native_protocol("native server record has no service slot"));

  BitReader unknown(writer.bytes());
  // RecordRoute lists the command before the slot, the error the slot before the command: both
  // mean slot 13, command 50.
  auto unmapped = protocol_.decode_incoming_from(unknown, RecordRoute{11, 50, 13});
  ASSERT_FALSE(unmapped);
  EXPECT_EQ(unmapped.error(), error::Error::unsupported_route(13, 50));
}

}  // namespace
