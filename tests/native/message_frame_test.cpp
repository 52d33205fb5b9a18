// Connection message frames: the server's frames decoded and summarised for
// the trace, the client's own maintenance frames and keep-alive ping.

#include <gtest/gtest.h>

#include "bsn/codec.hpp"
#include "native/model/message_frame.hpp"
#include "session_records.hpp"
#include "test_schema.hpp"

namespace {

using bsn::BsnValue;
using native::model::ConnectionMessageFrame;
using native::model::IncomingKind;
using native::protocol::FieldList;
namespace model = native::model;
namespace records = peers::records;
using Bytes = std::vector<std::uint8_t>;

// A header struct whose "m_data" is a choice holding a struct of these fields.
bsn::BsnStruct header(std::vector<std::pair<std::string_view, BsnValue>> fields) {
  // Every header built here has choice index 0, whichever kind it plays, so the expected texts
  // below only come out right if the summary tells headers apart by the names of their inner
  // members. The fields keep the order they are given in.
  bsn::BsnStruct inner{0, {}};
  for (auto& [name, value] : fields) inner.fields.push_back({0, name, std::move(value)});
  bsn::BsnStruct outer{0, {}};
  outer.fields.push_back({0, "m_data", BsnValue::choice(0, BsnValue::structure(std::move(inner)))});
  return outer;
}

// Route, command, correlation and reply are printed even when unknown, as "?", while size and
// encoding appear only once a content header has been seen. An m_size of none still marks a
// content header, which then shows "size=?".
TEST(MessageFrameTrace, SummaryParts) {
  struct Case {
    const char* what;
    std::vector<bsn::BsnStruct> headers;
    Bytes payload;
    std::string expected;
  };
  // A four-character name is read from the top byte down: 0x54726E43 is 54 'T', 72 'r', 6E 'n', 43
  // 'C'. One control byte, such as the 0A in 0x410A4243, turns the whole name into hex. Optional
  // values are unwrapped, so some(-4) prints -4 and none prints "?". Only an integer m_id makes a
  // correlation header; with a string there, the same header is taken by its m_size as content.
  const std::vector<Case> cases = {
      {"no headers", {}, {}, "frame_type=129 route=? command=? correlation=? reply=? payload=[]"},
      {"the four headers",
       {header({{"m_name", BsnValue::four_cc(0x54726E43)}, {"m_command", BsnValue::integer(3)}}),
        header({{"m_id", BsnValue::integer(4294967295LL)}, {"m_reply", BsnValue::boolean(true)}}),
        header({{"m_size", BsnValue::integer(2)}, {"m_encoding", BsnValue::integer(1)}}),
        header({{"m_sequenceId", BsnValue::integer(1)}, {"m_more", BsnValue::boolean(false)}})},
       {0x0A, 0xFF},
       "frame_type=129 route=TrnC command=3 correlation=4294967295 reply=true size=2 encoding=1 payload=[0a, ff]"},
      {"zero bytes of a name are left out",
       {header({{"m_name", BsnValue::four_cc(0x00414243)}})},
       {},
       "frame_type=129 route=ABC command=? correlation=? reply=? payload=[]"},
      {"a control character shows the code",
       {header({{"m_name", BsnValue::four_cc(0x410A4243)}, {"m_command", BsnValue::some(BsnValue::integer(-4))}})},
       {},
       "frame_type=129 route=0x410a4243 command=-4 correlation=? reply=? payload=[]"},
      {"a name that is not a code",
       {header({{"m_name", BsnValue::integer(5)}, {"m_command", BsnValue::none()}})},
       {},
       "frame_type=129 route=? command=? correlation=? reply=? payload=[]"},
      {"a correlation id that is not an integer is a content header",
       {header({{"m_id", BsnValue::string("x")}, {"m_size", BsnValue::some(BsnValue::integer(9))}})},
       {},
       "frame_type=129 route=? command=? correlation=? reply=? size=9 encoding=? payload=[]"},
      {"a reply that is not a bool is false",
       {header({{"m_id", BsnValue::integer(7)}, {"m_reply", BsnValue::integer(1)}})},
       {},
       "frame_type=129 route=? command=? correlation=7 reply=false payload=[]"},
      {"later headers replace earlier ones",
       {header({{"m_id", BsnValue::integer(1)}}), header({{"m_size", BsnValue::none()}}),
        header({{"m_id", BsnValue::integer(2)}, {"m_reply", BsnValue::boolean(true)}})},
       {},
       "frame_type=129 route=? command=? correlation=2 reply=true size=? encoding=? payload=[]"},
  };
  for (const Case& c : cases) {
    const ConnectionMessageFrame frame{129, c.headers, c.payload};
    EXPECT_EQ(frame.trace_summary(), c.expected) << c.what;
  }

  // Headers of other shapes are passed over.
  ConnectionMessageFrame odd{-1, {}, {}};
  // Each of these four headers gets one step further than the one before: no m_data at all, m_data
  // that is not a choice, a choice that holds no struct, and last a struct with no members. None
  // of them may stop the summary or add a part to it.
  odd.headers.push_back(bsn::BsnStruct{});
  odd.headers.push_back(bsn::BsnStruct{0, {{0, "m_data", BsnValue::integer(1)}}});
  odd.headers.push_back(bsn::BsnStruct{0, {{0, "m_data", BsnValue::choice(0, BsnValue::integer(1))}}});
  odd.headers.push_back(bsn::BsnStruct{0, {{0, "m_data", BsnValue::choice(0, BsnValue::structure({}))}}});
  EXPECT_EQ(odd.trace_summary(), "frame_type=-1 route=? command=? correlation=? reply=? payload=[]");
  // Null gives the same mark that the summary prints for an absent member.
  EXPECT_EQ(model::trace_value_text(nullptr), "?");
}

// The whole text is compared, so adding a header member or a payload byte to it breaks the test.
// The 4000 payload bytes come out as their count alone, and the one header as a count of 1.
TEST(MessageFrameTrace, DebugTextNeverShowsHeadersOrPayload) {
  const ConnectionMessageFrame frame{2, {header({{"m_name", BsnValue::four_cc(0x53454352)}})}, Bytes(4000, 0x5A)};
  const std::string text = model::debug_text(frame);
  EXPECT_EQ(text, "ConnectionMessageFrame { frame_type: 2, header_count: 1, payload_bytes: 4000, .. }");
}

// gtest makes a new fixture for each test, so no state passes between them through the protocol
// object. Tests that need a changed schema build their own protocol beside this one.
class MessageFrames : public ::testing::Test {
 protected:
  // Returns the frame by value, since the pointer from incoming_if looks into the local message.
  // When decoding fails, the expectation records the error and an empty frame is returned instead
  // of touching a result that is not there; the caller's own checks then run on that empty frame.
  ConnectionMessageFrame frame_of(const Bytes& bytes) {
    auto message = native_test::decode_record(protocol_, bytes);
    EXPECT_TRUE(message) << message.error().message();
    const auto* frame = message ? model::incoming_if<IncomingKind::MessageFrame>(*message) : nullptr;
    return frame != nullptr ? *frame : ConnectionMessageFrame{};
  }

  native::protocol::Zo2NativeProtocol protocol_ = native_test::generated_protocol();
};

// Only a route and a content header are sent, so correlation and reply must still be "?" after a
// real encode and decode. The optional m_node has to be wrapped in some to be encoded, and it has
// no place in the summary. The name 0x41424344 comes back as ABCD.
TEST_F(MessageFrames, ServerFramesRoundTrip) {
  FieldList route;
  route.emplace_back("m_name", BsnValue::four_cc(0x41424344));
  route.emplace_back("m_command", BsnValue::integer(7));
  route.emplace_back("m_node", BsnValue::some(BsnValue::integer(3)));
  FieldList content;
  content.emplace_back("m_size", BsnValue::integer(3));
  content.emplace_back("m_encoding", BsnValue::integer(2));
  std::vector<BsnValue> headers;
  headers.push_back(*records::frame_header(protocol_, "route", std::move(route)));
  headers.push_back(*records::frame_header(protocol_, "content", std::move(content)));
  const Bytes bytes = *records::message_frame(protocol_, 200, std::move(headers), {1, 2, 3});
  const ConnectionMessageFrame frame = frame_of(bytes);
  EXPECT_EQ(frame.frame_type, 200);
  EXPECT_EQ(frame.payload, (Bytes{1, 2, 3}));
  ASSERT_EQ(frame.headers.size(), 2u);
  EXPECT_EQ(frame.trace_summary(),
            "frame_type=200 route=ABCD command=7 correlation=? reply=? size=3 encoding=2 payload=[01, 02, 03]");

  // Empty lists are valid input: the record still decodes, and frame type 0 is printed as a value
  // and not as "?".
  const ConnectionMessageFrame empty = frame_of(*records::message_frame(protocol_, 0, {}, {}));
  EXPECT_EQ(empty.trace_summary(), "frame_type=0 route=? command=? correlation=? reply=? payload=[]");
}

// A value must fit its schema to be encoded, so the test bends the schema and uses it both to
// encode and to decode. The rows also fix the order of the checks: with all three members absent
// the payload is reported, and with only the payload present the frame type is.
TEST_F(MessageFrames, MembersOfTheWrongShapeFail) {
  const auto optional_members = native_test::protocol_with(
      "type Battlenet::Client::Connection::MessageFrame = struct { m_payload: optional bytes(4, 0, 15), "
      "m_frameType: optional u8, m_headers: optional array(2, 0, 3) of u8 }\n",
      {"Battlenet::Client::Connection::MessageFrame"});
  // Here all members are plain and present and only the element type of the array is wrong, so
  // decoding passes the payload, frame type and array checks and fails on the header itself.
  const auto number_headers = native_test::protocol_with(
      "type Battlenet::Client::Connection::MessageFrame = struct { m_payload: bytes(4, 0, 15), "
      "m_frameType: u8, m_headers: array(2, 0, 3) of u8 }\n",
      {"Battlenet::Client::Connection::MessageFrame"});
  // The protocol is held by reference, so both schema objects must be declared before the rows and
  // outlive them.
  struct Case {
    const char* what;
    const native::protocol::Zo2NativeProtocol& protocol;
    BsnValue payload, frame_type, headers;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"absent payload", optional_members, BsnValue::none(), BsnValue::none(), BsnValue::none(),
       "message frame payload is not bytes"},
      {"absent frame type", optional_members, BsnValue::some(BsnValue::bytes({1})), BsnValue::none(), BsnValue::none(),
       "message frame type is not an integer"},
      // The headers are taken as they are: even a present optional is not an array.
      {"optional headers", optional_members, BsnValue::some(BsnValue::bytes({})), BsnValue::some(BsnValue::integer(1)),
       BsnValue::some(BsnValue::array({})), "message frame headers are not an array"},
      {"a header that is a number", number_headers, BsnValue::bytes({}), BsnValue::integer(1),
       BsnValue::array({BsnValue::integer(4)}), "message frame header is not a struct"},
  };
  for (const Case& c : cases) {
    FieldList fields;
    fields.emplace_back("m_payload", c.payload);
    fields.emplace_back("m_frameType", c.frame_type);
    fields.emplace_back("m_headers", c.headers);
    auto message = native_test::decode_record(c.protocol, *records::record(c.protocol, 1, 13, std::move(fields)));
    ASSERT_FALSE(message) << c.what;
    EXPECT_TRUE(message.error().is(error::ErrorKind::NativeProtocol)) << c.what;
    // Only the text before the first semicolon is compared, so the detail after it may vary.
    // Without a semicolon, find returns npos and substr keeps the whole text.
    const std::string text(message.error().text());
    EXPECT_EQ(text.substr(0, text.find(';')), c.expected) << c.what;
  }
}

// The first frame carries the counter as its correlation id and the second carries one less, in
// unsigned 32-bit arithmetic: counter 1 gives 1 and 0, while counter 0 gives 0 and wraps to
// 4294967295. The commands and payloads do not depend on the counter.
TEST_F(MessageFrames, MaintenanceFramesCarryTheCounter) {
  struct Case {
    std::uint32_t counter;
    std::uint32_t first_id;
    std::uint32_t second_id;
  };
  for (const Case& c : {Case{0, 0, 4294967295u}, Case{4294967294u, 4294967294u, 4294967293u}, Case{1, 1, 0}}) {
    auto frames = protocol_.transport_control_maintenance(c.counter);
    ASSERT_TRUE(frames) << frames.error().message();
    EXPECT_EQ(frame_of(frames->first).trace_summary(),
              fmt::format("frame_type=129 route=TrnC command=3 correlation={} reply=false size=4 encoding=1 "
                          "payload=[00, 00, 00, 00]",
                          c.first_id));
    EXPECT_EQ(frame_of(frames->second).trace_summary(),
              fmt::format("frame_type=129 route=TrnC command=2 correlation={} reply=false size=11 encoding=1 "
                          "payload=[03, 00, 80, 05, 7e, 40, 02, 02, 0a, 03, 01]",
                          c.second_id));
  }

  // The headers go out in the order route, correlation, content, stream,
  // each a struct with the single member "m_data".
  auto frame = protocol_.message_frame(9, 5, {});
  // Asks for command 9 with correlation id 5 and no payload. The frame type 129, the route TrnC
  // and encoding 1 are not passed in; message_frame supplies them.
  ASSERT_TRUE(frame);
  const ConnectionMessageFrame empty = frame_of(*frame);
  // Walks the schema from the record down to the m_data of an array element, so the variant
  // numbers expected in the loop come from the schema and are not written into the test.
  const auto data_type = *records::type_at(protocol_, 1, 13, {"m_headers", "[]", "m_data"});
  // This has to end the test on a mismatch, because the loop and the lookups after it index four
  // headers.
  ASSERT_EQ(empty.headers.size(), 4u);
  const char* order[] = {"route", "correlation", "content", "stream"};
  for (std::size_t i = 0; i < 4; ++i) {
    ASSERT_EQ(empty.headers[i].fields.size(), 1u);
    EXPECT_EQ(empty.headers[i].fields[0].name, "m_data");
    EXPECT_EQ(empty.headers[i].fields[0].value.as_choice()->index(),
              protocol_.choice_variant(data_type, order[i])->first);
  }
  // Index 3 is the stream header by the order just checked. Its members do not reach the trace
  // summary, so they are read straight from the decoded struct.
  const auto& stream = *empty.headers[3].fields[0].value.as_choice()->value().as_struct();
  EXPECT_EQ(stream.get("m_sequenceId")->value, BsnValue::integer(1));
  EXPECT_EQ(stream.get("m_more")->value, BsnValue::boolean(false));
  const auto& route = *empty.headers[0].fields[0].value.as_choice()->value().as_struct();
  // The hash and node are missing from the summary too: the hash goes out as 0 and the optional
  // node as none.
  EXPECT_EQ(route.get("m_hash")->value, BsnValue::integer(0));
  EXPECT_EQ(route.get("m_node")->value, BsnValue::none());
  EXPECT_EQ(empty.trace_summary(),
            "frame_type=129 route=TrnC command=9 correlation=5 reply=false size=0 encoding=1 payload=[]");
}

// The times are the lowest and highest non-negative 64-bit values and one in between, and each
// must come back unchanged.
TEST_F(MessageFrames, PingsCarryTheTime) {
  for (std::int64_t time : {std::int64_t{0}, INT64_MAX, std::int64_t{1700000000123456}}) {
    auto record = protocol_.ping(time);
    ASSERT_TRUE(record) << record.error().message();
    // A record header is 11 bits: six for the command, one set bit, and four for the slot. The top
    // bit of the slot falls in bit 7 of this byte and is 0 for slot 1, so the byte is 0x4A.
    EXPECT_EQ((*record)[0], 10 | 0x40);  // command 10, slot 1
    // Decoding starts at bit 11, just past that header, because the ping type describes the body
    // alone.
    auto decoded = bsn::BsnCodec::decode(protocol_.metadata(), protocol_.types().ping, *record, std::nullopt, 11);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->value.as_struct()->get("m_timeData")->value, BsnValue::integer(time));
  }
  // A time the schema's range refuses fails in the codec.
  const auto narrow =
      native_test::protocol_with("type Battlenet::Client::Connection::Ping = struct { m_timeData: u32 }\n",
                                 {"Battlenet::Client::Connection::Ping"});
  // -1 lies below the lowest u32. The error keeps the codec's kind, Bsn, unlike the wrongly shaped
  // message frames above, which fail as NativeProtocol.
  auto refused = narrow.ping(-1);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is(error::ErrorKind::Bsn));
}

}  // namespace
