// The profile, toon and cache requests with their byte layouts and check
// values, and the profile service's answers: round trips through the schema
// and the readers' failures on values of unexpected shapes.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "bsn/codec.hpp"
#include "native/decode/profile_values.hpp"
#include "native/protocol/check_value.hpp"
#include "peer_keys.hpp"
#include "request_readers.hpp"
#include "session_records.hpp"
#include "test_schema.hpp"

namespace {

using bsn::BitReader;
using bsn::BsnValue;
using native::model::IncomingKind;
namespace decode = native::decode;
namespace model = native::model;
namespace records = peers::records;
using Bytes = std::vector<std::uint8_t>;

class ProfileRequests : public ::testing::Test {
 protected:
  native::protocol::Zo2NativeProtocol protocol_ = native_test::generated_protocol();
  // The readers recompute check values from these settings, so a record must be built and read
  // with the same ones.
  bgs::DeploymentSettings settings_ = peers::test_settings();
};

TEST_F(ProfileRequests, ToonSelectionLayout) {
  // With the placeholder check function (input + addend, addend 0) the
  // check value is the low ten bits of bytes 1 to 4: 0x62610007 -> 0x007.
  const bgs::DeploymentSettings placeholder;
  // The name ends at bit 40. The ten-bit check value follows with its high bits first: 0x007 puts
  // 0x01 in byte 5 and its last two bits, 11, in byte 6 as 0x03. Realm 1 takes the next 32 bits,
  // so its lowest bit is in byte 10.
  auto shortest = protocol_.toon_select("ab", 1, placeholder);
  ASSERT_TRUE(shortest) << shortest.error().message();
  EXPECT_EQ(*shortest, (Bytes{0xC5, 0x07, 0x00, 0x61, 0x62, 0x01, 0x03, 0x00, 0x00, 0x00, 0x01}));

  std::string four_byte_characters;
  // Twenty-five characters of four bytes each reach both limits at once: 25 characters and 100
  // bytes.
  for (int i = 0; i < 25; ++i) four_byte_characters += "\xF0\x9F\x98\x80";
  for (const std::string& name :
       {std::string("ab"), std::string("abc"), std::string("Zeratul"), std::string(25, 'z'), four_byte_characters}) {
    auto record = protocol_.toon_select(name, 0xCAFEF00D, settings_);
    ASSERT_TRUE(record) << name.size() << ": " << record.error().message();
    // Three bytes before the name and six after it, the latter holding ten check bits and 32 realm
    // bits, 42 in all.
    EXPECT_EQ(record->size(), name.size() + 9);
    EXPECT_EQ(Bytes(record->begin() + 3, record->begin() + 3 + static_cast<std::ptrdiff_t>(name.size())),
              Bytes(name.begin(), name.end()));  // the name always starts at byte 3
    BitReader reader(*record);
    auto read = peers::read_toon_select(reader, settings_);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read->name, name);
    EXPECT_EQ(read->realm, 0xCAFEF00Du);
    // The reader derives the check value again from the record's own bytes. With names of
    // different lengths this shows that its input does not depend on where the name ends.
    EXPECT_TRUE(read->check_value_ok) << name.size();
    // The bits read, rounded up to bytes, must be the whole record.
    EXPECT_EQ((reader.position() + 7) / 8, record->size());
  }
  EXPECT_EQ(protocol_.toon_select(four_byte_characters, 1, settings_)->size(), 109u);

  const auto refused =
      error::Error::native_protocol("toon name must contain 2..=25 characters and 2..=100 UTF-8 bytes");
  // Characters and bytes are limited separately. 100 times z is within the byte limit but has too
  // many characters; C3 A4 is two bytes but one character, so it is too short. The last name
  // breaks both limits by one, with 26 characters and 101 bytes.
  for (const std::string& name : {std::string("a"), std::string(101, 'z'), std::string(26, 'z'), std::string(100, 'z'),
                                  std::string("\xC3\xA4"), four_byte_characters + "z"}) {
    auto record = protocol_.toon_select(name, 1, settings_);
    ASSERT_FALSE(record) << name.size();
    EXPECT_EQ(record.error(), refused) << name.size();
  }
}

TEST_F(ProfileRequests, CacheRequestLayout) {
  // The arguments after the id are the channel, the item and the locale, each sent as a 32-bit
  // code.
  auto record = protocol_.cache_get_stream_items(1, "BNET", "CONF", "enUS", settings_);
  ASSERT_TRUE(record) << record.error().message();
  EXPECT_EQ(record->size(), 26u);
  BitReader reader(*record);
  auto read = peers::read_cache_request(reader, settings_);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->id, 1u);
  // The first character is in the top byte: B, N, E, T are 42, 4E, 45, 54.
  EXPECT_EQ(read->channel, 0x424E4554u);
  EXPECT_EQ(read->item, 0x434F4E46u);
  EXPECT_EQ(read->locale, 0x656E5553u);
  EXPECT_TRUE(read->check_value_ok);
  // 202 bits need 26 bytes, which leaves six unused bits at the end of the last one.
  EXPECT_EQ(reader.position(), 202u);

  // Another id changes the check value's input (bytes 1 to 4).
  auto other = protocol_.cache_get_stream_items(0xFFFFFFFF, "BNET", "CONF", "enUS", settings_);
  BitReader other_reader(*other);
  EXPECT_TRUE(peers::read_cache_request(other_reader, settings_)->check_value_ok);

  // The three refusals share one message. It speaks of characters, but the length is counted in
  // bytes, as the last of them shows.
  const auto refused =
      error::Error::native_protocol("cache stream channel, item, and locale must be four-character FourCCs");
  EXPECT_EQ(protocol_.cache_get_stream_items(1, "BNE", "CONF", "enUS", settings_).error(), refused);
  EXPECT_EQ(protocol_.cache_get_stream_items(1, "BNET", "CONFS", "enUS", settings_).error(), refused);
  // Four characters, five bytes.
  EXPECT_EQ(protocol_.cache_get_stream_items(1, "BNET", "CONF", "\xC3\xA9nUS", settings_).error(), refused);
}

TEST_F(ProfileRequests, ProfileReadLayout) {
  // The empty path, the shortest one with content and the longest one allowed.
  for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{255}}) {
    Bytes path(length);
    // Different values at each index, starting with 0x5A, so a shifted or reordered path cannot
    // compare equal.
    for (std::size_t i = 0; i < length; ++i) path[i] = static_cast<std::uint8_t>(i ^ 0x5A);
    // The call takes the request id, the record id and then the label, whereas the address in the
    // record has the label first. The id has all 64 bits set to show a cut at either end.
    auto record = protocol_.profile_read(77, 0xFFFFFFFFFFFFFFFFull, 0x5332, path);
    ASSERT_TRUE(record) << record.error().message();
    EXPECT_EQ(record->front(), 0xC0);  // command 0, slot 14
    BitReader reader(*record);
    auto read = peers::read_profile_read(reader, protocol_);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read->request_id, 77u);
    EXPECT_EQ(read->label, 0x5332u);
    EXPECT_EQ(read->id, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(read->path, path);
    // The path is the last thing in the record and ends on a byte boundary, so here the position
    // must match exactly and not just after rounding. 184 bits, or 23 bytes, come before it.
    EXPECT_EQ(reader.position(), 8 * record->size());
  }
  // With our schema the address is 96 bits and the path length field ends
  // on a byte boundary; an address of another width still puts the path on
  // the next boundary.
  const auto wider = native_test::protocol_with(
      "type Battlenet::Profile::RecordAddress = struct { m_label: u32, m_id: u64, m_extra: optional u8 }\n",
      {"Battlenet::Profile::RecordAddress"});
  // The absent optional member still costs one bit, so 185 bits come before the path. Seven bits
  // of padding bring it to bit 192, the start of byte 24.
  auto record = wider.profile_read(5, 6, 7, Bytes{0x14});
  ASSERT_TRUE(record);
  EXPECT_EQ(record->size(), 25u);  // 11 + 64 + 97 + 13 bits, padding, one byte
  EXPECT_EQ(record->back(), 0x14);
  BitReader reader(*record);
  // The reader needs the same wider schema, as it takes the address's width from there.
  auto read = peers::read_profile_read(reader, wider);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->path, Bytes{0x14});

  // The path bound comes before any schema work.
  const auto no_address = native_test::protocol_with("type Battlenet::Profile::RecordAddress = struct {}\n",
                                                     {"Battlenet::Profile::RecordAddress"});
  // This schema could not encode an address at all, so the length error shows that the bound is
  // checked first.
  EXPECT_EQ(no_address.profile_read(1, 2, 3, Bytes(256)).error(),
            error::Error::native_protocol("profile read path is longer than 255 bytes"));
  // 255 bytes pass the bound, and the first member looked up, m_label, is the one reported.
  EXPECT_EQ(no_address.profile_read(1, 2, 3, Bytes(255)).error(),
            error::Error::native_protocol(
                fmt::format("BSN struct {} has no field named m_label",
                            *no_address.metadata().unique_type_id("Battlenet::Profile::RecordAddress"))));
}

TEST_F(ProfileRequests, ToonNameResolutionCarriesTheProgramAsACode) {
  // The members are the region, the program, the realm and the name.
  auto record = protocol_.resolve_toon_name(model::ToonFullName{2, 0x5332, 1, "Raynor"});
  ASSERT_TRUE(record) << record.error().message();
  EXPECT_EQ(record->front(), 3 | 0x40 | 0x80);
  // Decoding skips the eleven header bits and reads the body by the request's own type.
  auto decoded = bsn::BsnCodec::decode(protocol_.metadata(), protocol_.types().resolve_toon_name_request, *record,
                                       std::nullopt, 11);
  ASSERT_TRUE(decoded) << decoded.error().message();
  const auto& request = *decoded->value.as_struct();
  EXPECT_NE(request.get("ResolveToonNameToHandle"), nullptr);
  const auto& name = *request.get("m_name")->value.as_struct();
  EXPECT_EQ(name.get("m_region")->value, BsnValue::integer(2));
  // The program must come back as a code, while region and realm are plain integers.
  EXPECT_EQ(name.get("m_programId")->value, BsnValue::four_cc(0x5332));
  EXPECT_EQ(name.get("m_realm")->value, BsnValue::integer(1));
  EXPECT_EQ(name.get("m_name")->value, BsnValue::string("Raynor"));
}

TEST(CheckValue, ReadsTheFourWholeBytesBeforeIt) {
  // Returns the sum of its arguments, so the written check value shows directly which bytes were
  // taken as input.
  const bgs::CheckValueFunction identity = [](std::uint32_t input, std::uint32_t addend) { return input + addend; };
  bsn::BitWriter writer;
  ASSERT_TRUE(writer.write_bytes(Bytes{0xFF, 0x01, 0x02, 0x03, 0x04}, false));
  // These three bits move the writer to bit 43, in the middle of byte 5.
  ASSERT_TRUE(writer.write(0x7, 3));  // a partly written byte is not part of the input
  ASSERT_TRUE(native::protocol::write_check_value(writer, 32, 0x10, identity));
  BitReader reader(writer.bytes());
  ASSERT_TRUE(reader.set_position(43));
  // Five whole bytes are written, and the last four of them are the input, lowest byte first: 01
  // 02 03 04 gives 0x04030201, plus the addend 0x10. The leading FF is too far back to count.
  EXPECT_EQ(*reader.read(32), 0x04030211u);

  bsn::BitWriter narrow;
  ASSERT_TRUE(narrow.write_bytes(Bytes{0xFF, 0xFF, 0xFF, 0xFF}, false));
  ASSERT_TRUE(native::protocol::write_check_value(narrow, 10, 0, identity));
  BitReader low(narrow.bytes());
  ASSERT_TRUE(low.set_position(32));
  // The function returns 0xFFFFFFFF, and ten bits of it are written, hence 0x3FF.
  EXPECT_EQ(*low.read(10), 0x3FFu);

  bsn::BitWriter early;
  // 31 bits contain just three whole bytes, one short of the input needed, so the writer is
  // refused.
  ASSERT_TRUE(early.write(0, 31));
  EXPECT_EQ(native::protocol::write_check_value(early, 10, 0, identity).error(),
            error::Error::native_protocol("generated checksum parameters are invalid"));
}

// --- Answers ---

class ProfileAnswers : public ::testing::Test {
 protected:
  // Unlike the presence fixture's decode, this one expects reading to succeed and returns the
  // message itself. On failure it reports the error and gives back a default message, which spares
  // the callers a check before use.
  model::IncomingMessage decode(const error::Result<Bytes>& bytes) {
    EXPECT_TRUE(bytes) << bytes.error().message();
    auto message = native_test::decode_record(protocol_, *bytes);
    EXPECT_TRUE(message) << message.error().message();
    return message ? std::move(*message) : model::IncomingMessage{};
  }
  native::protocol::Zo2NativeProtocol protocol_ = native_test::generated_protocol();
};

TEST_F(ProfileAnswers, RoundTripThroughTheSchema) {
  // Edge values for the different results: a negative record type, a block of 4095 bytes and an
  // empty one, the largest 16-bit failure, and a cache result without content.
  const std::vector<model::ProfileReadResult> results = {
      model::ProfileReadStart{3, -1}, model::ProfileReadBlock{Bytes(4095, 0x42)}, model::ProfileReadBlock{},
      model::ProfileReadFailure{65535}, model::ProfileReadCache{}};
  for (const auto& result : results) {
    const auto message = decode(records::profile_read_answer(protocol_, 4294967295u, result));
    const auto* read = model::incoming_if<IncomingKind::ProfileRead>(message);
    // incoming_if gives a null pointer when the message is of another kind, so this must hold
    // before read is used.
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(*read, (model::ProfileReadResponse{4294967295u, result}));
  }

  // An address is missing only if both its parts are zero: label 0 with id 5 is still an address.
  // The last answer carries an error in place of an address, with the largest 32-bit value.
  const std::vector<model::ProfileAddressQueryResponse> queries = {
      {1, model::ProfileAddress{7, 0xFFFFFFFFFFFFFFFFull}, std::nullopt},
      {2, model::ProfileAddress{0, 5}, std::nullopt},
      {3, std::nullopt, std::nullopt},  // label 0 and id 0: no address
      {4, std::nullopt, 4294967295u},
  };
  for (const auto& query : queries) {
    const auto message = decode(records::address_query_answer(protocol_, query));
    EXPECT_EQ(*model::incoming_if<IncomingKind::ProfileAddressQuery>(message), query);
  }

  // One answer with result 0 and a handle, and one with the largest 16-bit result and no handle.
  const std::vector<model::ToonNameResolved> names = {
      {{1, 0x5332, 2, "Kerrigan"}, 0, model::ToonHandle{1, 0x5332, 2, 0xFFFFFFFFFFFFFFFFull}},
      {{3, 7, 4294967295u, "ab"}, 65535, std::nullopt},
  };
  for (const auto& name : names) {
    const auto message = decode(records::toon_name_answer(protocol_, name));
    EXPECT_EQ(*model::incoming_if<IncomingKind::ToonNameResolved>(message), name);
  }

  // The settings answer carries no values to compare here; it becomes a startup summary, which is
  // checked through its debug text.
  const auto settings = decode(records::settings_available(protocol_));
  EXPECT_EQ(model::debug_text(settings),
            R"(StartupSummary(StartupSummary { kind: "profile-settings", item_count: 1, complete: None }))");
}

// Builds a struct value by hand, without a schema, so members can be left out or given the wrong
// kind. Both numbers stay 0 because the readers tested below go by the member names.
BsnValue fields(std::vector<std::pair<std::string_view, BsnValue>> members) {
  bsn::BsnStruct s{0, {}};
  for (auto& [name, value] : members) s.fields.push_back({0, name, std::move(value)});
  return BsnValue::structure(std::move(s));
}

// Reduces any result to one string, so a table can state success and failure in the same column.
std::string failure_text(const auto& result) { return result ? std::string("ok") : std::string(result.error().text()); }

TEST(ProfileValues, ProfileReadAnswers) {
  const BsnValue start = fields({{"m_numPackets", BsnValue::integer(2)}, {"m_type", BsnValue::integer(-1)}});
  struct Case {
    const char* what;
    BsnValue result;
    BsnValue request_id;
    std::string expected;
  };
  // Choice 0 is a start, 1 a block and 2 a failure. The block is accepted inside an optional but
  // the start is not, and an empty optional is no block. The numeric cases lie one past their
  // range: 4294967296 is 2^32 and 65536 is 2^16. A request id that does not fit fails the answer
  // even if its result is good.
  const std::vector<Case> cases = {
      {"start keeps a negative type", BsnValue::choice(0, start), BsnValue::integer(1), "ok"},
      {"request id 2^32 even with a good result", BsnValue::choice(0, start), BsnValue::integer(4294967296LL),
       "profile read request id is outside u32"},
      {"request id that is no integer", BsnValue::choice(3, BsnValue()), BsnValue::string("1"),
       "profile read request id is not an integer"},
      {"result that is an integer", BsnValue::integer(0), BsnValue::integer(1), "profile read result is not a choice"},
      {"index 4", BsnValue::choice(4, BsnValue()), BsnValue::integer(1), "profile read result has an unknown choice"},
      {"negative index", BsnValue::choice(-1, BsnValue()), BsnValue::integer(1),
       "profile read result has an unknown choice"},
      {"start in an optional", BsnValue::choice(0, BsnValue::some(start)), BsnValue::integer(1),
       "profile read start is not a struct"},
      {"start without packets", BsnValue::choice(0, fields({{"m_type", BsnValue::integer(1)}})), BsnValue::integer(1),
       "profile read start omits packet count"},
      {"start without type", BsnValue::choice(0, fields({{"m_numPackets", BsnValue::integer(1)}})),
       BsnValue::integer(1), "profile read start omits record type"},
      {"packet count 2^32",
       BsnValue::choice(0,
                        fields({{"m_numPackets", BsnValue::integer(4294967296LL)}, {"m_type", BsnValue::integer(1)}})),
       BsnValue::integer(1), "profile read packet count is outside u32"},
      {"block in an optional", BsnValue::choice(1, BsnValue::some(BsnValue::bytes({1, 2}))), BsnValue::integer(1),
       "ok"},
      {"empty block optional", BsnValue::choice(1, BsnValue::none()), BsnValue::integer(1),
       "profile read block is not bytes"},
      {"failure 65536", BsnValue::choice(2, BsnValue::integer(65536)), BsnValue::integer(1),
       "profile read failure is outside u16"},
  };
  for (const Case& c : cases) {
    // The result is the first argument and the request id the second, the reverse of their order
    // in the model's response.
    EXPECT_EQ(failure_text(decode::profile_read_from_values(c.result, c.request_id)), c.expected) << c.what;
  }
  // The table sees only success or failure, so the values are checked here: two packets, and the
  // type still -1.
  EXPECT_EQ(decode::profile_read_from_values(BsnValue::choice(0, start), BsnValue::integer(9))->result,
            model::ProfileReadResult(model::ProfileReadStart{2, -1}));
  // The bytes come out of the optional unchanged.
  EXPECT_EQ(decode::profile_read_from_values(BsnValue::choice(1, BsnValue::some(BsnValue::bytes({1, 2}))),
                                             BsnValue::integer(9))
                ->result,
            model::ProfileReadResult(model::ProfileReadBlock{{1, 2}}));
}

TEST(ProfileValues, AddressQueryAnswers) {
  const auto address = [](BsnValue label, BsnValue id) {
    return fields({{"m_label", std::move(label)}, {"m_id", std::move(id)}});
  };
  // Choice 0 is the success branch; the failure cases below use choice 1.
  const auto success = [](BsnValue inner) { return BsnValue::choice(0, std::move(inner)); };
  const auto answer = [](BsnValue request_id, BsnValue result) {
    return fields({{"m_requestId", std::move(request_id)}, {"m_result", std::move(result)}});
  };
  // The label is given as a code, not as an integer, so the cases that use this value also show
  // that a code is accepted there.
  const BsnValue good = success(fields({{"m_address", address(BsnValue::four_cc(0x5332), BsnValue::integer(5))}}));
  struct Case {
    const char* what;
    BsnValue value;
    std::string expected;
  };
  // The messages tell three situations apart: a missing member is omitted, an empty optional is
  // absent, and a value of the wrong kind is not a struct or not a choice. The result as a whole
  // may be wrapped in an optional. For 2^64 the cast to 128 bits comes before the addition,
  // because in 64 bits UINT64_MAX + 1 would wrap to 0 and be a valid id.
  const std::vector<Case> cases = {
      {"code as request id", answer(BsnValue::four_cc(0x41424344), good), "ok"},
      {"not a struct", BsnValue::integer(1), "profile address query response is not a struct"},
      {"no request id", fields({{"m_result", good}}), "profile address query omitted its request id"},
      {"no result", fields({{"m_requestId", BsnValue::integer(1)}}), "profile address query omitted its result"},
      {"empty result", answer(BsnValue::integer(1), BsnValue::none()), "profile address query result is absent"},
      {"result in an optional", answer(BsnValue::integer(1), BsnValue::some(good)), "ok"},
      {"result not a choice", answer(BsnValue::integer(1), BsnValue::integer(0)),
       "profile address query result is not a choice"},
      {"empty success", answer(BsnValue::integer(1), success(BsnValue::none())),
       "profile address query success result is absent"},
      {"success not a struct", answer(BsnValue::integer(1), success(BsnValue::integer(2))),
       "profile address query success result is not a struct"},
      {"no address", answer(BsnValue::integer(1), success(fields({}))), "profile address query omitted its address"},
      {"address absent", answer(BsnValue::integer(1), success(fields({{"m_address", BsnValue::none()}}))),
       "friend profile address is absent"},
      {"address not a struct", answer(BsnValue::integer(1), success(fields({{"m_address", BsnValue::integer(1)}}))),
       "friend profile address is not a struct"},
      {"address without label",
       answer(BsnValue::integer(1), success(fields({{"m_address", fields({{"m_id", BsnValue::integer(1)}})}}))),
       "friend profile address omitted its label"},
      {"address without id",
       answer(BsnValue::integer(1), success(fields({{"m_address", fields({{"m_label", BsnValue::integer(1)}})}}))),
       "friend profile address omitted its id"},
      {"id 2^64",
       answer(BsnValue::integer(1),
              success(fields({{"m_address", address(BsnValue::integer(1),
                                                    BsnValue::integer(static_cast<error::Int128>(UINT64_MAX) + 1))}}))),
       "friend profile id is outside u64"},
      {"empty failure", answer(BsnValue::integer(1), BsnValue::choice(1, BsnValue::none())),
       "profile address query failure result is absent"},
      {"failure not a struct", answer(BsnValue::integer(1), BsnValue::choice(1, BsnValue::integer(3))),
       "profile address query failure result is not a struct"},
      {"failure without error", answer(BsnValue::integer(1), BsnValue::choice(1, fields({}))),
       "profile address query omitted its error"},
      {"index 2", answer(BsnValue::integer(1), BsnValue::choice(2, fields({}))),
       "profile address query returned unknown result 2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure_text(decode::address_query_from_value(c.value)), c.expected) << c.what;
  }
  // A code used as request id is taken by its 32 bits, so the four-letter value arrives as
  // 0x41424344. The label code becomes a plain number in the same way.
  const auto coded = decode::address_query_from_value(answer(BsnValue::four_cc(0x41424344), good));
  EXPECT_EQ(*coded, (model::ProfileAddressQueryResponse{0x41424344, model::ProfileAddress{0x5332, 5}, std::nullopt}));
}

TEST(ProfileValues, ToonNameAnswers) {
  const auto name = [](std::vector<std::pair<std::string_view, BsnValue>> members) {
    return fields(std::move(members));
  };
  // An empty name is valid in an answer, although toon_select refuses one in a request.
  const BsnValue good_name = name({{"m_region", BsnValue::integer(1)},
                                   {"m_programId", BsnValue::four_cc(0x5332)},
                                   {"m_realm", BsnValue::integer(2)},
                                   {"m_name", BsnValue::string("")}});
  // The program is an integer here and a code in good_name, so both forms are covered. The id is
  // the largest 64-bit value.
  const BsnValue handle = fields({{"m_region", BsnValue::integer(1)},
                                  {"m_programId", BsnValue::integer(7)},
                                  {"m_realm", BsnValue::integer(1)},
                                  {"m_id", BsnValue::integer(static_cast<error::Int128>(UINT64_MAX))}});
  // A nullopt handle leaves the member out, while BsnValue::none() keeps it as an empty optional.
  // The reader treats these differently: the first is an error, the second means there is no
  // handle.
  const auto answer = [&](BsnValue full_name, BsnValue result, std::optional<BsnValue> handle_value) {
    std::vector<std::pair<std::string_view, BsnValue>> members = {{"m_name", std::move(full_name)},
                                                                  {"m_result", std::move(result)}};
    if (handle_value) members.emplace_back("m_handle", std::move(*handle_value));
    return fields(std::move(members));
  };
  // Varies the handle alone; the name and the result are good, so a failure must come from the
  // handle.
  const auto with_handle = [&](std::vector<std::pair<std::string_view, BsnValue>> members) {
    return answer(good_name, BsnValue::integer(0), fields(std::move(members)));
  };
  struct Case {
    const char* what;
    BsnValue value;
    std::string expected;
  };
  // Members are read in the order region, program, realm and then name or id, and the first
  // problem is reported. That is why region 256 gives a range error although the program is
  // missing too. A name given as bytes counts as omitted. A result other than 0 does not rule out
  // a handle: 65535 with a full one is accepted.
  const std::vector<Case> cases = {
      {"empty name text, empty handle optional", answer(good_name, BsnValue::integer(0), BsnValue::none()), "ok"},
      {"full handle", answer(good_name, BsnValue::integer(65535), handle), "ok"},
      {"not a struct", BsnValue::none(), "toon-name response is not a struct"},
      {"no name", fields({{"m_result", BsnValue::integer(0)}}), "toon-name response omits its name"},
      {"empty name", answer(BsnValue::none(), BsnValue::integer(0), BsnValue::none()), "toon full name is absent"},
      {"name not a struct", answer(BsnValue::integer(1), BsnValue::integer(0), BsnValue::none()),
       "toon full name is not a struct"},
      {"name without region", answer(name({}), BsnValue::integer(0), BsnValue::none()),
       "toon full name omits its region"},
      {"region 256", answer(name({{"m_region", BsnValue::integer(256)}}), BsnValue::integer(0), BsnValue::none()),
       "toon region is outside u8"},
      {"name without program",
       answer(name({{"m_region", BsnValue::integer(1)}}), BsnValue::integer(0), BsnValue::none()),
       "toon full name omits its program"},
      {"name without realm",
       answer(name({{"m_region", BsnValue::integer(1)}, {"m_programId", BsnValue::integer(1)}}), BsnValue::integer(0),
              BsnValue::none()),
       "toon full name omits its realm"},
      {"name without text",
       answer(name({{"m_region", BsnValue::integer(1)},
                    {"m_programId", BsnValue::integer(1)},
                    {"m_realm", BsnValue::integer(1)},
                    {"m_name", BsnValue::bytes({})}}),
              BsnValue::integer(0), BsnValue::none()),
       "toon full name omits its name"},
      {"program 2^32",
       answer(name({{"m_region", BsnValue::integer(1)}, {"m_programId", BsnValue::integer(4294967296LL)}}),
              BsnValue::integer(0), BsnValue::none()),
       "toon program is outside u32"},
      {"no result", fields({{"m_name", good_name}}), "toon-name response omits its result"},
      {"result 65536", answer(good_name, BsnValue::integer(65536), BsnValue::none()),
       "toon-name result is outside u16"},
      {"no handle member", answer(good_name, BsnValue::integer(0), std::nullopt),
       "toon-name response omits its handle field"},
      {"handle not a struct", answer(good_name, BsnValue::integer(0), BsnValue::integer(3)),
       "toon handle is not a struct"},
      {"handle without region", with_handle({}), "toon handle omits its region"},
      {"handle without program", with_handle({{"m_region", BsnValue::integer(1)}}), "toon handle omits its program"},
      {"handle without realm", with_handle({{"m_region", BsnValue::integer(1)}, {"m_programId", BsnValue::integer(1)}}),
       "toon handle omits its realm"},
      {"handle without id",
       with_handle({{"m_region", BsnValue::integer(1)},
                    {"m_programId", BsnValue::integer(1)},
                    {"m_realm", BsnValue::integer(1)}}),
       "toon handle omits its id"},
      {"negative id",
       with_handle({{"m_region", BsnValue::integer(1)},
                    {"m_programId", BsnValue::integer(1)},
                    {"m_realm", BsnValue::integer(1)},
                    {"m_id", BsnValue::integer(-1)}}),
       "toon id is outside u64"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure_text(decode::toon_name_from_value(c.value)), c.expected) << c.what;
  }
  // The table passed the handle bare; here it is wrapped in an optional and must be read just the
  // same.
  const auto full = decode::toon_name_from_value(answer(good_name, BsnValue::integer(65535), BsnValue::some(handle)));
  ASSERT_TRUE(full);
  // Both program forms end up as plain numbers, 0x5332 from the code and 7 from the integer, and
  // the largest id survives without a change of sign.
  EXPECT_EQ(*full,
            (model::ToonNameResolved{{1, 0x5332, 2, ""}, 65535, model::ToonHandle{1, 7, 1, 0xFFFFFFFFFFFFFFFFull}}));
}

}  // namespace
