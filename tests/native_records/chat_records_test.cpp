// The chat service's records: membership pages (statuses, counts, kinds),
// channel messages, whispers and their echoes, join answers with their
// locators and configurations, the channel list and conference pages; each
// built by the fake chat server through the schema mirrors and read back by
// the hand decoders, and cut short anywhere it is only a shortage.

#include <gtest/gtest.h>

#include "chat_records.hpp"
#include "native/decode/chat_decoders.hpp"
#include "record_decoding.hpp"
#include "schema_values.hpp"
#include "test_schema.hpp"

namespace {

using native::model::ChatJoin;
using native::model::ChatMembership;
using native::model::IncomingKind;
using native::model::MembershipChange;
using native::model::MembershipKind;
using native::model::ToonFullName;
using peers::records::ChannelLocator;
using peers::records::JoinAnswer;
using peers::records::MembershipEntry;
using peers::records::MemberStatus;
using records_test::Bytes;
using records_test::decode_as;
using records_test::protocol;
namespace decode = native::decode;
namespace records = peers::records;
using Protocol = native::protocol::Zo2NativeProtocol;

// Alice and Bob differ in region, realm and name, so a decoder that swaps fields or keeps the
// wrong person fails the comparison.
const ToonFullName kAlice{1, 0x5332, 1, "Alice"};
const ToonFullName kBob{2, 0x5332, 3, "Bob"};

// A hand-packed body after the header of (command, 5).
Bytes hand_packed(std::uint8_t command, std::initializer_list<std::pair<std::uint64_t, unsigned>> fields) {
  // The header takes 11 bits, so the first field starts at bit 3 of the second byte. Nothing is
  // aligned between fields, and the caller has to give them in wire order with their exact widths.
  bsn::BitWriter w = *protocol().write_route_header(command, 5);
  for (auto [value, bits] : fields) EXPECT_TRUE(w.write(value, bits));
  // Pads the last byte, because the body rarely ends on a byte boundary.
  w.align();
  return w.bytes();
}

// Several statuses can name the same member, and the last toon name wins. Member 11 carries Alice
// then Bob and must come out as Bob. Member 12 carries Alice then a status of tag 2 and must stay
// Alice, so a dropped status does not clear a name found before it.
TEST(ChatMembership, StatusesKeepTheLastToonName) {
  // Handles 10 to 16 are all different, so a failed comparison shows which change went wrong.
  // Member 13 carries seven statuses, the most that a 3-bit count can state.
  const std::vector<MembershipEntry> changes = {
      {MembershipKind::Join, 10, 100, 0, {}},
      {MembershipKind::Join, 11, 101, 0, {records::name_status(kAlice), records::name_status(kBob)}},
      {MembershipKind::Join, 12, 102, 0, {records::name_status(kAlice), MemberStatus{.tag = 2}}},
      // Every other tag is read and dropped.
      {MembershipKind::Join,
       13,
       103,
       0,
       {{.tag = 0}, {.tag = 1}, {.tag = 2}, {.tag = 3}, {.tag = 4}, {.tag = 6}, {.tag = 7}}},
      {MembershipKind::Leave, 14, 0, 9, {}},
      {MembershipKind::Status, 15, 0, 0, {records::name_status(kBob)}},
      {MembershipKind::Status, 16, 0, 0, {MemberStatus{.tag = 7}}},
  };
  auto bytes = records::membership(protocol(), 4, true, changes);
  ASSERT_TRUE(bytes) << bytes.error().message();
  const ChatMembership page = decode_as<IncomingKind::ChatMembership>(protocol(), *bytes);

  // Fields that a kind does not carry must stay unset rather than zero: a Leave has a handle and
  // its 9 but no presence id, and a Status has no presence id although its entry was built with 0.
  ChatMembership expected;
  expected.channel_index = 4;
  expected.end_of_initial = true;
  expected.changes = {
      MembershipChange{MembershipKind::Join, 10, 100, {}, {}, {}},
      MembershipChange{MembershipKind::Join, 11, 101, "Bob", kBob, {}},
      MembershipChange{MembershipKind::Join, 12, 102, "Alice", kAlice, {}},
      MembershipChange{MembershipKind::Join, 13, 103, {}, {}, {}},
      MembershipChange{MembershipKind::Leave, 14, {}, {}, {}, 9},
      MembershipChange{MembershipKind::Status, 15, {}, "Bob", kBob, {}},
      MembershipChange{MembershipKind::Status, 16, {}, {}, {}, {}},
  };
  // Comparing the whole page also checks the order of the changes, and that a dropped status
  // leaves no trace in the model.
  EXPECT_EQ(page, expected);
  records_test::expect_every_prefix_incomplete(protocol(), *bytes);
}

// Six bits hold 0 to 63 and a page has 1 to 64 changes, so the field stores the count minus one: 1
// is written as 0 and 64 as 63. An empty page cannot be expressed. The loop takes both ends of the
// range.
TEST(ChatMembership, TheCountFieldHoldsOneLess) {
  for (std::size_t count : {1u, 64u}) {
    std::vector<MembershipEntry> changes;
    for (std::size_t i = 0; i < count; ++i)
      changes.push_back({MembershipKind::Leave, static_cast<std::uint32_t>(i), 0, 1, {}});
    auto bytes = records::membership(protocol(), 0, false, changes);
    ASSERT_TRUE(bytes) << bytes.error().message();
    // end_of_initial, the index, then the 6-bit field.
    auto body = records_test::body_reader(*bytes);
    EXPECT_EQ(*body.read(1), 0u);
    EXPECT_EQ(*body.read(3), 0u);
    EXPECT_EQ(*body.read(6), count - 1);
    // Reads the record again from the start through the decoder, which must add the one back: 63
    // in the field gives 64 changes.
    EXPECT_EQ(decode_as<IncomingKind::ChatMembership>(protocol(), *bytes).changes.size(), count);
  }
}

TEST(ChatMembership, EndOfInitialComesBeforeTheIndex) {
  // 1 then index 6, one Leave change.
  const Bytes bytes = hand_packed(1, {{1, 1}, {6, 3}, {0, 6}, {0, 2}, {77, 32}, {3, 16}});
  // The flag and the index share four bits of one byte. Taken in the other order, the same bits
  // would give index 5 instead of 6, so this record catches a swapped read even though the flag is
  // set both ways.
  const ChatMembership page = decode_as<IncomingKind::ChatMembership>(protocol(), bytes);
  EXPECT_TRUE(page.end_of_initial);
  EXPECT_EQ(page.channel_index, 6);
  ASSERT_EQ(page.changes.size(), 1u);
  // The rest of the hand-packed body is a count field of 0 for one change, tag 0 for Leave, the
  // handle 77 in 32 bits and the value 3 in 16 bits.
  EXPECT_EQ(page.changes[0], (MembershipChange{MembershipKind::Leave, 77, {}, {}, {}, 3}));
}

// Both shapes fit their bit fields and still have to be refused: index 7 fits in three bits but 6
// is the highest accepted, and tag 3 fits in two bits but the kinds stop at 2.
TEST(ChatMembership, RefusedShapes) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* text;
  };
  // Neither body holds a complete change. The expected texts therefore also fix the order of the
  // checks: a bad index or tag is reported before the decoder runs short of bits.
  const std::vector<Case> cases = {
      {"index 7", hand_packed(1, {{0, 1}, {7, 3}, {0, 6}}), "chat membership channel index is invalid"},
      {"change tag 3", hand_packed(1, {{0, 1}, {0, 3}, {0, 6}, {3, 2}}),
       "chat membership change has an unknown choice"},
  };
  for (const Case& c : cases) {
    auto reader = records_test::body_reader(c.bytes);
    // Calls the decoder directly because the test needs the error itself, while decode_as hands
    // back a decoded model.
    auto page = decode::decode_membership(protocol(), reader);
    ASSERT_FALSE(page) << c.what;
    EXPECT_EQ(page.error(), error::Error::native_protocol(c.text)) << c.what;
  }
}

// The membership decoder looks up its change and status types in the protocol's schema, so a
// schema of another shape must end in a named error. Each case redeclares the notify type with one
// part of that shape altered.
TEST(ChatMembership, SchemaShapesTheDecoderRelies) {
  constexpr const char* kName = "Battlenet::Client::Chat::MembershipChangeNotify";
  // Keeps the flag and the index as they are and varies just the type of m_changes. Naming kName
  // as replaced moves the generated declaration out of the way, so that this one can take its
  // name.
  auto schema = [&](std::string changes) {
    return native_test::protocol_with(
        "type " + std::string(kName) + " = struct { m_endOfInitial: bool, m_channelIndex: u3, m_changes: " + changes +
            " }\n",
        {kName});
  };
  // Stops in the middle of the join struct. Each use appends a status type and then two closing
  // braces, one for the struct and one for the choice around it.
  const std::string kJoin = "1 join: struct { m_memberHandle: u32, m_presenceId: u32, m_memberStatus: ";
  struct Case {
    const char* what;
    Protocol protocol;
    std::initializer_list<std::pair<std::uint64_t, unsigned>> body;
    const char* text;
  };
  // The first three bodies end after the flag and the index, too short even for the count, so
  // those schema faults must be found before any change is read. The last two go on with one Join:
  // count field 0, tag 1, handle 1, presence id 2, a status count of 1 and then the status tag.
  // Their errors appear once that tag is met.
  const Case cases[] = {
      {"changes of integers",
       schema("array(6, 1, 64) of u8"),
       {{0, 1}, {0, 3}},
       "chat membership change type is not a choice"},
      {"no join variant",
       schema("array(6, 1, 64) of choice(2, 0, 3) { 0 leave: u8, 2 status: u8 }"),
       {{0, 1}, {0, 3}},
       "choice has no variant 1"},
      {"statuses of integers",
       schema("array(6, 1, 64) of choice(2, 0, 3) { " + kJoin + "array(3, 0, 7) of u8 } }"),
       {{0, 1}, {0, 3}},
       "chat member status type is not a choice"},
      {"status tag not declared",
       schema("array(6, 1, 64) of choice(2, 0, 3) { " + kJoin +
              "array(3, 0, 7) of choice(3, 0, 7) { 0 a: u8, 5 b: u8 } } }"),
       {{0, 1}, {0, 3}, {0, 6}, {1, 2}, {1, 32}, {2, 32}, {1, 3}, {6, 3}},
       "choice has no variant 6"},
      {"empty talker wrapper",
       schema("array(6, 1, 64) of choice(2, 0, 3) { " + kJoin +
              "array(3, 0, 7) of choice(3, 0, 7) { 3 talker: struct {} } } }"),
       {{0, 1}, {0, 3}, {0, 6}, {1, 2}, {1, 32}, {2, 32}, {1, 3}, {3, 3}},
       "talker status wrapper is empty"},
  };
  for (const Case& c : cases) {
    // Header and body both use the case's own protocol, since the decoder must see the same
    // altered schema.
    bsn::BitWriter w = *c.protocol.write_route_header(1, 5);
    for (auto [value, bits] : c.body) ASSERT_TRUE(w.write(value, bits));
    w.align();
    auto reader = records_test::body_reader(w.bytes());
    auto page = decode::decode_membership(c.protocol, reader);
    ASSERT_FALSE(page) << c.what;
    EXPECT_EQ(page.error(), error::Error::native_protocol(c.text)) << c.what;
  }
}

// The handle 4000000000 lies above the signed 32-bit range and the text holds a two-byte
// character, so a signed handle or a length counted in characters would break the round trip.
TEST(ChatMessages, RoundTripAndRanges) {
  const native::model::ChatMessage message{5, 4000000000u, "hello \xC3\xA9"};
  auto bytes = records::chat_message(protocol(), message);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(decode_as<IncomingKind::ChatMessage>(protocol(), *bytes), message);
  records_test::expect_every_prefix_incomplete(protocol(), *bytes);

  // The index comes from the schema and is only bounded to a byte.
  const native::model::ChatMessage high_index{200, 1, ""};
  EXPECT_EQ(decode_as<IncomingKind::ChatMessage>(protocol(), *records::chat_message(protocol(), high_index)),
            high_index);

  // With the generated type the values under test could not be written at all. Widening the handle
  // to 40 bits and the index to 16 lets them reach the decoder, which must refuse to narrow them
  // into the model's smaller integers.
  const auto wide = native_test::protocol_with(
      "type Battlenet::Client::Chat::MessageRecv = struct { Message: struct {}, m_memberHandle: u40, "
      "m_body: string(8, 0, 255), m_channelIndex: u16 }\n",
      {"Battlenet::Client::Chat::MessageRecv"});
  // The arguments are slot, then command. The encode_request call below takes the command first.
  const auto type = *wide.incoming_type(5, 11);
  // Each pair is a handle and an index with one of them a single step past its limit: 2^32 for the
  // handle, 256 for the index. The other stays in range, so the text tells which check fired.
  const std::pair<std::pair<std::uint64_t, std::uint64_t>, const char*> cases[] = {
      {{1ull << 32, 0}, "chat member handle is outside u32"},
      {{1, 256}, "chat channel index is outside u8"},
  };
  for (const auto& [fields, text] : cases) {
    native::protocol::FieldList f;
    f.emplace_back("m_memberHandle", bsn::BsnValue::integer(fields.first));
    f.emplace_back("m_channelIndex", bsn::BsnValue::integer(fields.second));
    auto value = peers::struct_with(wide, type, std::move(f));
    auto built = wide.encode_request(11, 5, type, *value);
    auto reader = records_test::body_reader(*built);
    auto read = decode::decode_chat_message(wide, reader);
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error(), error::Error::native_protocol(text));
  }
}

// One whisper is sent on two routes, chosen by the last argument. Both must decode to the same
// model and differ in their incoming kind alone.
TEST(ChatWhispers, ReceivedAndEchoShareTheirPayload) {
  const native::model::ChatWhisper whisper{kAlice, "psst"};
  auto received = records::whisper(protocol(), whisper, false);
  auto echo = records::whisper(protocol(), whisper, true);
  ASSERT_TRUE(received && echo);
  EXPECT_EQ(decode_as<IncomingKind::ChatWhisper>(protocol(), *received), whisper);
  EXPECT_EQ(decode_as<IncomingKind::ChatWhisperEcho>(protocol(), *echo), whisper);
  records_test::expect_every_prefix_incomplete(protocol(), *echo);
}

// Names are bounded twice, in bytes and in characters. The length field stores the byte count less
// two, so 98 stands for the longest name of 100 bytes, while the field itself can go up to 127 and
// needs a check after reading.
TEST(ChatWhispers, PeerNameBounds) {
  // Whisper {} (no bits), then the toon name by hand: region, program,
  // realm, the 7-bit length less two.
  auto whisper_with_name = [](std::uint64_t length_field, const std::string& name) {
    bsn::BitWriter w = *protocol().write_route_header(19, 5);
    EXPECT_TRUE(w.write(1, 8));
    EXPECT_TRUE(w.write(0x5332, 32));
    EXPECT_TRUE(w.write(1, 32));
    EXPECT_TRUE(w.write(length_field, 7));
    EXPECT_TRUE(w.write_bytes({reinterpret_cast<const std::uint8_t*>(name.data()), name.size()}, true));
    // The whisper's text comes last, here empty: a 10-bit length of zero.
    EXPECT_TRUE(w.write(0, 10));
    w.align();
    return w.bytes();
  };
  // Twenty-six two-byte characters are 52 bytes, well within the byte limit and written as 50 in
  // the length field. Just the character check can refuse this name.
  std::string wide;
  for (int i = 0; i < 26; ++i) wide += "\xC3\xA9";
  struct Case {
    std::uint64_t field;
    std::string name;
    const char* text;
  };
  const Case cases[] = {
      {99, std::string(101, 'a'), "generated native string is too long"},
      {127, std::string(129, 'a'), "generated native string is too long"},
      {50, wide, "generated native string has too many characters"},
  };
  for (const Case& c : cases) {
    const Bytes bytes = whisper_with_name(c.field, c.name);
    auto reader = records_test::body_reader(bytes);
    auto read = decode::decode_chat_whisper(protocol(), protocol().routes().whisper_marker, reader);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), error::Error::native_protocol(c.text));
  }
  // The lower end: field 0 means two bytes, so a length below two cannot be written.
  const Bytes bytes = whisper_with_name(0, "ab");
  auto reader = records_test::body_reader(bytes);
  auto shortest = decode::decode_chat_whisper(protocol(), protocol().routes().whisper_marker, reader);
  ASSERT_TRUE(shortest) << shortest.error().message();
  EXPECT_EQ(shortest->peer.name, "ab");
}

// Both kinds of list must survive the round trip when empty as well as when filled. The channel
// list runs up to 63 entries, with three different number series so that swapped fields show.
TEST(ChatLists, ChannelListAndConferencePages) {
  for (std::size_t count : {0u, 2u, 63u}) {
    native::model::ChannelList list;
    for (std::size_t i = 0; i < count; ++i) {
      list.entries.push_back(
          {static_cast<std::uint8_t>(i), static_cast<std::uint16_t>(1000 + i), static_cast<std::uint16_t>(7 * i)});
    }
    auto bytes = records::channel_list(protocol(), list);
    ASSERT_TRUE(bytes) << bytes.error().message();
    EXPECT_EQ(decode_as<IncomingKind::ChannelList>(protocol(), *bytes), list) << count;
  }
  native::model::ConferenceDescriptions page;
  page.entries = {{1, 3, true}, {4000000000u, 65535, false}};
  for (bool is_last : {false, true}) {
    // The optional value is written into the record but has no place in the model. With or without
    // it the decoded page must be the same, which shows that the decoder steps over it correctly.
    for (std::optional<std::uint32_t> extra : {std::optional<std::uint32_t>{}, std::optional<std::uint32_t>{9}}) {
      page.is_last = is_last;
      auto bytes = records::conference_descriptions(protocol(), page, extra);
      ASSERT_TRUE(bytes);
      EXPECT_EQ(decode_as<IncomingKind::ConferenceDescriptions>(protocol(), *bytes), page);
      records_test::expect_every_prefix_incomplete(protocol(), *bytes);
    }
  }
  // Leaves 6 bits for the count, since 1 + 27 + 1 + 6 makes 35. With the header that is 46 bits,
  // padded to 48.
  auto empty = records::conference_descriptions(protocol(), {{}, true});
  ASSERT_TRUE(empty);
  // is_last, 27 bits, the flag, the count: 11 + 35 bits.
  EXPECT_EQ(empty->size(), 6u);
  EXPECT_EQ(decode_as<IncomingKind::ConferenceDescriptions>(protocol(), *empty),
            (native::model::ConferenceDescriptions{{}, true}));
}

// An answer is either a success with index, handle and type or a refusal with an error code, and
// the model leaves the other side's fields unset. Of the locators just the public one leaves a
// value, here 1033. The private name, the club number and the configuration are read and dropped.
TEST(ChatJoins, AnswersByOutcomeAndLocator) {
  using Kind = ChannelLocator::Kind;
  struct Case {
    const char* what;
    JoinAnswer answer;
    ChatJoin expected;
  };
  // The two structs order their values differently: the answer gives 77 before index 6, the
  // expected join gives the index first.
  const Case cases[] = {
      {"public locator",
       {true, 77, 6, 2, ChannelLocator{Kind::Public, 1033, {}, 0}, {}, {}, 0, {}, 9},
       {true, 6, 77, 2, 1033, {}, 9}},
      {"private locator",
       {true, 1, 0, 1, ChannelLocator{Kind::Private, 0, "abc", 0}, {}, 5, 0, {}, {}},
       {true, 0, 1, 1, {}, {}, {}}},
      {"club locator and configuration",
       {true, 1, 3, 15, ChannelLocator{Kind::Club, 0, {}, 7}, records::ChannelConfig{4, 4}, {}, 0, {}, 8},
       {true, 3, 1, 15, {}, {}, 8}},
      {"tag 1 locator",
       {true, 1, 3, 0, ChannelLocator{Kind::Other, 0, {}, 0}, {}, {}, 0, {}, {}},
       {true, 3, 1, 0, {}, {}, {}}},
      {"no blocks", {true, 2, 1, 4, {}, {}, {}, 0, {}, {}}, {true, 1, 2, 4, {}, {}, {}}},
      {"bare refusal", {false, 0, 0, 0, {}, {}, {}, 5, {}, {}}, {false, {}, {}, {}, {}, 5, {}}},
      {"refusal with type and token", {false, 0, 0, 0, {}, {}, {}, 5, 3, 12}, {false, {}, {}, 3, {}, 5, 12}},
  };
  for (const Case& c : cases) {
    auto bytes = records::chat_join(protocol(), c.answer);
    ASSERT_TRUE(bytes) << c.what << ": " << bytes.error().message();
    EXPECT_EQ(decode_as<IncomingKind::ChatJoin>(protocol(), *bytes), c.expected) << c.what;
    records_test::expect_every_prefix_incomplete(protocol(), *bytes);
  }
}

// A configuration with four programs and four realms decodes in the test above, so five of either
// is the first count refused. Index 7 is refused as in the membership pages.
TEST(ChatJoins, RefusedShapes) {
  using Kind = ChannelLocator::Kind;
  struct Case {
    const char* what;
    JoinAnswer answer;
    const char* text;
  };
  const Case cases[] = {
      {"index 7", {true, 1, 7, 0, {}, {}, {}, 0, {}, {}}, "chat join channel index is invalid"},
      {"five programs",
       {true, 1, 0, 0, {}, records::ChannelConfig{5, 0}, {}, 0, {}, {}},
       "channel config has too many programs"},
      {"five realms",
       {true, 1, 0, 0, {}, records::ChannelConfig{0, 5}, {}, 0, {}, {}},
       "channel config has too many realms"},
      {"private name of 32 characters",
       {true, 1, 0, 0, ChannelLocator{Kind::Private, 0, std::string(31, 'a'), 0}, {}, {}, 0, {}, {}},
       nullptr},
  };
  for (const Case& c : cases) {
    auto bytes = records::chat_join(protocol(), c.answer);
    ASSERT_TRUE(bytes) << c.what << ": " << bytes.error().message();
    auto reader = records_test::body_reader(*bytes);
    auto join = decode::decode_chat_join(reader);
    // A null text marks a shape that must decode: a private name of 31 characters, the longest
    // accepted.
    if (c.text == nullptr) {
      EXPECT_TRUE(join) << c.what;
      continue;
    }
    ASSERT_FALSE(join) << c.what;
    EXPECT_EQ(join.error(), error::Error::native_protocol(c.text)) << c.what;
  }
  // The private name keeps its bounds: 32 characters are refused.
  bsn::BitWriter w = *protocol().write_route_header(27, 5);
  // The last pair is the name's length, stored as it is in 7 bits, with no offset as toon names
  // have. These 159 bits and the header end at bit 170.
  for (auto [value, bits] : {std::pair<std::uint64_t, unsigned>{0, 1},
                             {1, 32},
                             {0, 3},
                             {0, 32},
                             {0, 32},
                             {0, 4},
                             {1, 1},
                             {0, 16},
                             {0, 29},
                             {0, 2},
                             {32, 7}}) {
    ASSERT_TRUE(w.write(value, bits));
  }
  const std::string name(32, 'a');
  // The name starts on the next byte boundary, at byte 22. All 32 bytes are present, so the
  // refusal comes from the character limit and not from a shortage.
  ASSERT_TRUE(w.write_bytes({reinterpret_cast<const std::uint8_t*>(name.data()), name.size()}, true));
  w.align();
  auto reader = records_test::body_reader(w.bytes());
  auto join = decode::decode_chat_join(reader);
  ASSERT_FALSE(join);
  EXPECT_EQ(join.error(), error::Error::native_protocol("generated native string has too many characters"));
}

}  // namespace
