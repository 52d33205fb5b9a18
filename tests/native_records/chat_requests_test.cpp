// The request bytes of the chat, friends and club services: every worked
// example exactly, the bounds of texts, indices and names, and the
// schema-encoded requests read back with the codec.

#include <string>

#include <gtest/gtest.h>

#include "bsn/bits.hpp"
#include "bsn/codec.hpp"
#include "native/model/whisper_target.hpp"
#include "native/protocol/text_field.hpp"
#include "record_decoding.hpp"
#include "test_schema.hpp"

namespace {

using bsn::BsnValue;
using native::model::ToonFullName;
using native::model::ToonHandle;
using native::model::WhisperTarget;
using records_test::protocol;
using Bytes = std::vector<std::uint8_t>;
using Protocol = native::protocol::Zo2NativeProtocol;

// "42 1D" -> {0x42, 0x1D}
Bytes hex(std::string_view text) {
  // Expects two digits for each byte, with spaces between bytes but not inside them. Text that is
  // not hexadecimal makes std::stoi throw.
  Bytes out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') continue;
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    // Steps over the second digit; the loop's own increment has covered the first.
    ++i;
  }
  return out;
}

std::string repeat(std::string_view unit, std::size_t n) {
  // The count is in units, not bytes: a two-byte character repeated 255 times gives 510 bytes.
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

void expect_protocol_error(const error::Result<Bytes>& built, std::string_view text) {
  // A fatal failure here leaves this helper alone, so the calling test goes on with its next
  // check. Comparing whole errors checks the kind as well as the text.
  ASSERT_FALSE(built) << "built " << built->size() << " bytes";
  EXPECT_EQ(built.error(), error::Error::native_protocol(std::string(text)));
}

// The request is held as a function, so the table can be laid out first and each build checked
// under its own name.
struct ByteExample {
  const char* what;
  std::function<error::Result<Bytes>(const Protocol&)> build;
  const char* bytes;
};

// In "42 1D" the low six bits of 42 are command 2, the next bit is set, and the slot 5 is split:
// its top bit ends the first byte and its low three bits open the second. Index 3 follows, giving
// 5 + 3 * 8 = 0x1D. A value that crosses a byte boundary thus sends its high bits first.
TEST(ChatRequests, WorkedExamplesHoldExactly) {
  const std::vector<ByteExample> examples = {
      {"leave index 3", [](const Protocol& p) { return p.chat_leave(3); }, "42 1D"},
      {"message hi to index 2", [](const Protocol& p) { return p.chat_message(2, "hi"); }, "4B 05 02 68 69 02"},
      {"public join", [](const Protocol& p) { return p.chat_join_public(1, 9, "enUS"); },
       "40 75 2B 72 AA 13 00 01 00 00 00 09"},
      {"club join", [](const Protocol& p) { return p.chat_join_club(7, 9); }, "40 1D 00 00 00 00 00 07 00 00 00 09"},
      {"private join", [](const Protocol& p) { return p.chat_join_private("abc", 9); },
       "40 05 03 61 62 63 00 00 00 09"},
      {"whisper to a presence", [](const Protocol& p) { return p.chat_whisper(WhisperTarget::Presence{42}, "hi"); },
       "53 05 00 00 00 2A 02 68 69"},
      {"whisper to a toon handle",
       [](const Protocol& p) {
         // A toon handle's second value goes out before its first: 1 in 32 bits, then 2 in 8 bits,
         // then 3 and 4. Tag 5 gives the byte 2D, which is 5 + 5 * 8.
         return p.chat_whisper(WhisperTarget::ToonHandle{ToonHandle{2, 1, 3, 4}}, "hi");
       },
       "53 2D 00 00 00 01 02 00 00 00 03 00 00 00 00 00 00 00 04 02 68 69"},
      {"club subscription",
       [](const Protocol& p) {
         // The handle has the same layout as in the whisper, after a 32-bit zero from the first
         // argument.
         return p.club_subscribe(0, ToonHandle{2, 1, 3, 4});
       },
       "EE 05 00 00 00 00 00 00 00 01 02 00 00 00 03 00 00 00 00 00 00 00 04"},
      {"accepting club 7", [](const Protocol& p) { return p.club_invite_answer(1, 7, 1); },
       "F6 0D 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 07 04 00 00"},
      {"declining club 7", [](const Protocol& p) { return p.club_invite_answer(1, 7, 2); },
       "F6 15 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 07 04 00 00"},
      // Empty structs: the route header alone.
      {"channel list", [](const Protocol& p) { return p.chat_channel_list(); }, "55 05"},
      {"conference descriptions", [](const Protocol& p) { return p.chat_enum_conference_descriptions(); }, "59 05"},
  };
  for (const ByteExample& example : examples) {
    auto built = example.build(protocol());
    ASSERT_TRUE(built) << example.what << ": " << built.error().message();
    EXPECT_EQ(*built, hex(example.bytes)) << example.what;
  }
}

// Text is limited in bytes and in characters, and either limit alone can refuse it. The 10-bit
// length could state 1023 bytes, so 1021 bytes are refused by the schema's bound and not by the
// field.
TEST(ChatRequests, TextBoundsCountBytesAndCharacters) {
  const Protocol& p = protocol();
  constexpr std::string_view kBound = "generated native string exceeds its schema bound";
  // 255 four-byte characters are 1020 bytes; one continuation byte more is
  // 1021 bytes in as many characters.
  const std::string widest = repeat("\xF0\x9F\x98\x80", 255);
  EXPECT_TRUE(p.chat_message(0, widest));
  expect_protocol_error(p.chat_message(0, widest + "\x80"), kBound);
  // 255 two-byte characters (510 bytes) pass; 256 fail though the bytes would fit.
  EXPECT_TRUE(p.chat_message(0, repeat("\xC3\xA9", 255)));
  expect_protocol_error(p.chat_message(0, repeat("\xC3\xA9", 256)), kBound);
  expect_protocol_error(p.chat_whisper(WhisperTarget::Presence{1}, repeat("\xC3\xA9", 256)), kBound);

  // Private names stop at 31 characters: 31 two-byte characters pass with 62 bytes, while 32
  // single-byte ones fail with fewer bytes. An empty name has an error of its own.
  EXPECT_TRUE(p.chat_join_private(repeat("\xC3\xA9", 31), 1));
  expect_protocol_error(p.chat_join_private(repeat("b", 32), 1), kBound);
  expect_protocol_error(p.chat_join_private(repeat("b", 125), 1), kBound);
  expect_protocol_error(p.chat_join_private("", 1), "private chat channel name cannot be empty");

  // Four characters but five bytes: the check is on bytes.
  expect_protocol_error(p.chat_join_public(1, 1, "en\xC3\x9CS"), "chat locale must be a four-character FourCC");
  expect_protocol_error(p.chat_join_public(1, 1, "enU"), "chat locale must be a four-character FourCC");
}

TEST(ChatRequests, AnEmptyMessageIsLengthZeroThenTheIndex) {
  auto built = protocol().chat_message(6, "");
  // The padding is written even though no text follows. Without it the index would sit in the top
  // three bits of the third byte and the record would end in C0.
  ASSERT_TRUE(built);
  // 11 header bits, 10 length bits, 3 padding bits, then index 6 and padding.
  EXPECT_EQ(*built, hex("4B 05 00 06"));
}

// The limit is the one the decoders apply to membership pages and join answers, so a request
// cannot name an index that an answer could not carry.
TEST(ChatRequests, ChannelIndexSixIsTheLastAccepted) {
  const Protocol& p = protocol();
  EXPECT_TRUE(p.chat_leave(6));
  EXPECT_TRUE(p.chat_message(6, "x"));
  expect_protocol_error(p.chat_leave(7), "chat channel index must be between 0 and 6");
  expect_protocol_error(p.chat_message(7, "x"), "chat channel index must be between 0 and 6");
}

TEST(ChatRequests, WhisperTargetsByKind) {
  const Protocol& p = protocol();
  // Four different bytes in the id would expose a wrong byte order.
  auto account = p.chat_whisper(WhisperTarget::Account{0x01020304}, "");
  ASSERT_TRUE(account);
  // Tag 3 in bits 11..13, then the account id from bit 14.
  bsn::BitReader r(*account);
  ASSERT_TRUE(r.set_position(11));
  EXPECT_EQ(*r.read(3), 3u);
  EXPECT_EQ(*r.read(32), 0x01020304u);
  EXPECT_EQ(*r.read(10), 0u);

  // A toon name goes out region first, its length less two in 7 bits, its
  // bytes from the next byte boundary.
  for (std::size_t length : {2u, 100u}) {
    const ToonFullName name{2, 0x5332, 1, repeat("n", length)};
    auto built = p.chat_whisper(WhisperTarget::ToonName{name}, "hi");
    ASSERT_TRUE(built) << length;
    bsn::BitReader t(*built);
    ASSERT_TRUE(t.set_position(11));
    EXPECT_EQ(*t.read(3), 1u);
    EXPECT_EQ(*t.read(8), 2u);
    EXPECT_EQ(*t.read(32), 0x5332u);
    EXPECT_EQ(*t.read(32), 1u);
    EXPECT_EQ(*t.read(7), length - 2);
    // The fields before the name end at bit 93, so three bits are skipped and the name starts at
    // byte 12.
    auto bytes = t.read_bytes(length, true);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), name.name);
    EXPECT_EQ(*t.read(10), 2u);
  }
  for (std::size_t length : {1u, 101u}) {
    expect_protocol_error(p.chat_whisper(WhisperTarget::ToonName{ToonFullName{2, 1, 1, repeat("n", length)}}, "hi"),
                          "whisper toon name must contain between 2 and 100 UTF-8 bytes");
  }
  // A bare name has no form on the wire. It has to be resolved to another kind of target before
  // the request is built.
  expect_protocol_error(p.chat_whisper(WhisperTarget::Name{"someone"}, "hi"),
                        "whisper target has no resolved Battle.net identity");
}

// A refused text must leave the writer as it was, or a half-written length would shift whatever is
// written next. The numbers after the text are the width of the length field, the most bytes and
// the most characters: here four bytes against a limit of three.
TEST(ChatRequests, WriteTextChecksBeforeWriting) {
  bsn::BitWriter writer;
  ASSERT_TRUE(writer.write(1, 3));
  auto refused = native::protocol::write_text(writer, "abcd", 7, 3, 31);
  ASSERT_FALSE(refused);
  EXPECT_EQ(writer.bit_length(), 3u);
  // Already on a byte boundary: no padding before the bytes.
  bsn::BitWriter aligned;
  // One bit and the 7-bit length fill the first byte exactly. The length 2 sits above that single
  // bit, which makes it 04.
  ASSERT_TRUE(aligned.write(0, 1));
  ASSERT_TRUE(native::protocol::write_text(aligned, "ab", 7, 124, 31));
  EXPECT_EQ(aligned.bytes(), hex("04 61 62"));
}

// A request body read back with the codec as the request's own type.
bsn::BsnValue decode_request(const Bytes& bytes, std::string_view type_name, std::uint8_t command, std::uint8_t slot) {
  // Undoes the header by hand (6-bit command, one set bit, 4-bit slot) and leaves the reader at
  // the body. The function returns a value, so it uses EXPECT checks, as gtest's ASSERT needs a
  // void function.
  bsn::BitReader r(bytes);
  EXPECT_EQ(*r.read(6), command);
  EXPECT_EQ(*r.read(1), 1u);
  EXPECT_EQ(*r.read(4), slot);
  auto type = protocol().metadata().unique_type_id(type_name);
  EXPECT_TRUE(type);
  auto value = bsn::BsnCodec::decode_from(protocol().metadata(), r, *type);
  EXPECT_TRUE(value) << value.error().message();
  // Rounds the position up to whole bytes: padding within the last byte is allowed, a further byte
  // is not.
  EXPECT_EQ((r.position() + 7) / 8, bytes.size());
  return value ? *value : BsnValue();
}

const BsnValue& field(const BsnValue& value, std::string_view name) {
  const auto* s = value.as_struct();
  if (s == nullptr || s->get(name) == nullptr) {
    ADD_FAILURE() << "no field " << name;
    // Static, so the returned reference stays valid after a missing field. In the normal case the
    // reference points into the caller's value, which must outlive it.
    static const BsnValue none;
    return none;
  }
  return s->get(name)->value;
}

TEST(SchemaRequests, FriendToonsCarriesOnlyThePacketAndTheAccount) {
  for (std::uint32_t account : {0u, 4000000000u}) {
    auto built = protocol().friend_toons(account);
    ASSERT_TRUE(built) << built.error().message();
    const BsnValue value = decode_request(*built, "Battlenet::Client::Friends::ToonsOfFriendsRequest", 6, 3);
    EXPECT_EQ(*field(value, "m_accountId").as_integer(), account);
    EXPECT_NE(field(value, "ToonsOfFriendPacket").as_struct(), nullptr);
    // Two fields in all, so nothing else is sent along with the account.
    EXPECT_EQ(value.as_struct()->fields.size(), 2u);
  }
}

TEST(SchemaRequests, ClubSearchAndClubInformation) {
  auto search = protocol().club_search_request(0, "Clan");
  ASSERT_TRUE(search) << search.error().message();
  const BsnValue request = decode_request(*search, "Battlenet::Client::Club::SearchClubsRequest", 51, 13);
  EXPECT_EQ(*field(field(request, "SearchClubs"), "m_token").as_integer(), 0);
  // The caller gives just a token and a name. The builder picks variant 0, the search by name, and
  // fills in type, category and locale itself.
  const auto* choice = field(request, "m_search").as_choice();
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->index(), 0);
  const BsnValue& name = choice->value();
  EXPECT_EQ(*field(name, "m_name").as_string(), "Clan");
  EXPECT_EQ(*field(name, "m_type").as_integer(), 1);
  EXPECT_EQ(*field(name, "m_category").as_integer(), 0);
  EXPECT_EQ(*field(name, "m_locale").as_four_cc(), 0u);

  // Unsorted on purpose of the check below: the ids must go out in the order given.
  const std::vector<std::uint32_t> ids = {9, 3, 4000000000u};
  auto info = protocol().club_info_request(17, ids);
  ASSERT_TRUE(info) << info.error().message();
  const BsnValue asked = decode_request(*info, "Battlenet::Client::Club::GetClubInfoRequest", 55, 13);
  EXPECT_EQ(*field(asked, "m_token").as_integer(), 17);
  const auto* clubs = field(asked, "m_clubs").as_array();
  ASSERT_NE(clubs, nullptr);
  ASSERT_EQ(clubs->size(), 3u);
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(*(*clubs)[i].as_integer(), ids[i]);
}

TEST(SchemaRequests, ClubInformationFallsBackToTheRouteType) {
  // Without a request type of its own name, the answer's route type is used.
  const auto p = native_test::protocol_with(
      "type Battlenet::Client::Club::GetClubInfoResponse = struct { m_token: u32, m_clubs: array(4, 0, 15) of u32 }\n",
      {"Battlenet::Client::Club::GetClubInfoRequest", "Battlenet::Client::Club::GetClubInfoResponse"});
  // The request type was renamed away and not declared again, so its lookup finds nothing, while
  // the response type now has a layout small enough to check by hand.
  const std::vector<std::uint32_t> ids = {5};
  auto info = p.club_info_request(1, ids);
  ASSERT_TRUE(info) << info.error().message();
  // The route type's layout: token, a 4-bit count, the id.
  bsn::BitReader r(*info);
  ASSERT_TRUE(r.set_position(11));
  EXPECT_EQ(*r.read(32), 1u);
  EXPECT_EQ(*r.read(4), 1u);
  EXPECT_EQ(*r.read(32), 5u);
  // 11 + 32 + 4 + 32 make 79 bits, padded to 10 bytes.
  EXPECT_EQ(info->size(), 10u);
}

// The action has two bits, so 3 is the largest that fits. The error is of the Bsn kind because the
// value fails at the bit level, not in a check of the request builder.
TEST(ClubRequests, AnActionAboveThreeDoesNotFit) {
  auto built = protocol().club_invite_answer(1, 7, 4);
  ASSERT_FALSE(built);
  EXPECT_TRUE(built.error().is(error::ErrorKind::Bsn)) << built.error().message();
}

}  // namespace
