// The club service's records: the walk over club lists (lengths, caps, the
// private bit, names that stop it, optional tails), the two list records and
// their lengths, the invitation at fixed positions, the search answer, the
// member clan tag answer and the settings; and the mended fault: a club
// record that has not fully arrived is a shortage, never a failure or a
// truncated list.

#include <cstdlib>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "bsn/codec.hpp"
#include "club_records.hpp"
#include "native/decode/club_decoders.hpp"
#include "record_decoding.hpp"
#include "scoped_env.hpp"
#include "test_schema.hpp"

namespace {

using bsn::BsnValue;
using native::model::ClubSummary;
using native::model::IncomingKind;
using native_test::ScopedEnv;
using peers::records::ClubEntry;
using records_test::Bytes;
using records_test::decode_as;
using records_test::protocol;
namespace decode = native::decode;
namespace records = peers::records;
using Protocol = native::protocol::Zo2NativeProtocol;

// The two small numbers follow from the id alone, as id % 7 and id % 5, so id 9 gets 2 and 4. A
// test can call this again with the same arguments to state the summary it expects back.
ClubSummary club(std::uint32_t id, std::string name, bool is_private = false) {
  return ClubSummary{id, std::move(name), static_cast<std::uint8_t>(id % 7), static_cast<std::uint8_t>(id % 5),
                     is_private};
}

std::vector<ClubEntry> entries(const std::vector<ClubSummary>& clubs) {
  std::vector<ClubEntry> out;
  for (const ClubSummary& c : clubs) out.push_back(records::club_entry(c));
  return out;
}

// The walk over a whole record, bounded by where the schema decode ends.
decode::ClubWalk walk_record(const Bytes& bytes, std::uint8_t command) {
  bsn::BitReader reader(bytes);
  // The route header takes 11 bits and the schema type starts right after it. The decoded value is
  // dropped; the decode is run for the position it leaves, which becomes the walk's bound.
  EXPECT_TRUE(reader.set_position(11));
  EXPECT_TRUE(bsn::BsnCodec::decode_from(protocol().metadata(), reader, *protocol().incoming_type(13, command)));
  const std::uint64_t end = reader.position();
  // The walk finds its first entry at bit 52 by itself and does not depend on where the reader
  // stands. Here the reader is at the end of the record; other tests pass a fresh one.
  auto walk = decode::walk_club_summaries(reader, end);
  EXPECT_TRUE(walk) << walk.error().message();
  return walk ? *walk : decode::ClubWalk{};
}

TEST(ClubLists, ToonClubsAndClubInformationRoundTrip) {
  // The six-club list holds the edge values: a one-byte name, the longest name of 32 bytes, a name
  // with two-byte UTF-8 letters, and the id 4000000000, which does not fit a signed 32-bit field.
  const std::vector<std::vector<ClubSummary>> lists = {
      {},
      {club(7, "Koprulu Sector", true)},
      {club(1, "a"), club(2, std::string(32, 'z'), true), club(3, "\xC3\xA9t\xC3\xA9"), club(4, "four"),
       club(4000000000u, "fifth", true), club(6, "sixth")},
  };
  for (const auto& list : lists) {
    auto toon = records::toon_clubs(protocol(), entries(list));
    auto info = records::club_info(protocol(), entries(list));
    ASSERT_TRUE(toon && info) << (toon ? info.error() : toon.error()).message();
    EXPECT_EQ(decode_as<IncomingKind::ClubSummaries>(protocol(), *toon), list);
    EXPECT_EQ(decode_as<IncomingKind::ClubInfo>(protocol(), *info), list);
  }
}

TEST(ClubLists, LengthsFollowWhereTheWalkStopped) {
  const std::vector<ClubSummary> list = {club(1, "one"), club(2, "two")};
  auto toon = records::toon_clubs(protocol(), entries(list));
  auto info = records::club_info(protocol(), entries(list));
  ASSERT_TRUE(toon && info);
  // Command 46 is the toon clubs record and 55 the club information record, both in slot 13. Their
  // entries lie at the same positions, so both walks must stop at the same bit.
  const decode::ClubWalk walked = walk_record(*toon, 46);
  EXPECT_EQ(walked.clubs, list);
  EXPECT_EQ(walk_record(*info, 55).stop, walked.stop);
  // Same stop, different rules: ceil((stop + 41) / 8) plus one byte per club,
  // and ceil((stop + 1) / 8).
  EXPECT_EQ(toon->size(), (walked.stop + 41 + 7) / 8 + list.size());
  // Adding 7 before the division rounds up to whole bytes. A stop of 52 would give 53 bits and so
  // 7 bytes here, against 12 for the toon clubs record.
  EXPECT_EQ(info->size(), (walked.stop + 1 + 7) / 8);

  // An empty toon clubs record walks nothing from bit 52: ceil(93 / 8) bytes.
  auto empty = records::toon_clubs(protocol(), {});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size(), 12u);
  EXPECT_EQ(walk_record(*empty, 46).stop, 52u);
}

TEST(ClubWalk, NameLengthsThatStopAtOnce) {
  // A name has 1 to 32 bytes. Zero and 33 are the nearest lengths outside that range, and either
  // one ends the walk with no club listed.
  for (std::uint64_t length : {0u, 33u}) {
    bsn::BitWriter w;
    // The writes of 64 and 60 zero bits bring the writer to bit 124. That is 72 bits into the
    // first entry, where the name length sits.
    ASSERT_TRUE(w.write(0, 64));
    ASSERT_TRUE(w.write(0, 60));
    ASSERT_TRUE(w.write(length, 8));  // bits 124..131
    ASSERT_TRUE(w.write_bytes(Bytes(40, 'a'), false));
    bsn::BitReader reader(w.bytes());
    auto walk = decode::walk_club_summaries(reader, 132);
    ASSERT_TRUE(walk);
    EXPECT_TRUE(walk->clubs.empty()) << length;
    // The stop stays at the start of the refused entry, not at the place where its name length was
    // read.
    EXPECT_EQ(walk->stop, 52u);
  }
}

TEST(ClubWalk, ANameThatIsNotCleanTextStopsBeforeItsEntry) {
  // The names hold a tab, the delete character, a C1 control (U+0085, two bytes in UTF-8) and
  // bytes that are not UTF-8. The builder and the schema decode take all four; the walk is what
  // stops.
  for (const char* bad : {"a\tb", "del\x7F", "c1\xC2\x85", "\xFF\xFE"}) {
    auto bytes = records::club_info(protocol(), entries({club(1, "first"), club(2, bad), club(3, "third")}));
    ASSERT_TRUE(bytes) << bytes.error().message();
    const decode::ClubWalk walked = walk_record(*bytes, 55);
    EXPECT_EQ(walked.clubs, std::vector<ClubSummary>{club(1, "first")}) << bad;
    // The stop must equal that of a record with just the first club. The bad entry is therefore
    // not stepped over, and the good third club is not reached.
    EXPECT_EQ(walk_record(*records::club_info(protocol(), entries({club(1, "first")})), 55).stop, walked.stop);
  }
}

TEST(ClubWalk, ThePrivateBitIsReadOnlyWhenItFits) {
  auto bytes = records::club_info(protocol(), entries({club(9, "private", true)}));
  ASSERT_TRUE(bytes);
  // The only entry starts at 52; its name of 7 bytes starts at byte 17, so
  // e = 192 and the flags byte sits at bits 455..462.
  const std::uint64_t e = 8 * (17 + 7);
  // The lowest bit of the flags byte is its last one, at e + 270 = 462. A bound of 463 includes it
  // and gives a private club; a bound of 462 leaves it out, and the club is still listed, but as
  // not private.
  for (auto [end, expected] : {std::pair<std::uint64_t, bool>{e + 271, true}, {e + 270, false}}) {
    bsn::BitReader reader(*bytes);
    auto walk = decode::walk_club_summaries(reader, end);
    ASSERT_TRUE(walk);
    ASSERT_EQ(walk->clubs.size(), 1u);
    EXPECT_EQ(walk->clubs[0].is_private, expected) << end;
  }
  // Only the lowest bit of the flags byte counts.
  ClubEntry high = records::club_entry(club(9, "private", false));
  // 0xFE sets the seven bits above the private bit and leaves that bit 0. A check for any nonzero
  // flags byte would report this club as private.
  high.private_high_bits = 0xFE;
  EXPECT_EQ(decode_as<IncomingKind::ClubInfo>(protocol(), *records::club_info(protocol(), {high})),
            std::vector<ClubSummary>{club(9, "private", false)});
}

TEST(ClubWalk, OptionalTailsAreSteppedOver) {
  // An entry may carry an avatar, a banner, both or neither, and the next entry starts behind
  // these tails. Each entry with a tail has another one after it, so a wrong tail size would spoil
  // the next id and name.
  ClubEntry with_avatar = records::club_entry(club(1, "avatar"));
  with_avatar.avatar = Bytes(24, 0xAA);
  ClubEntry with_banner = records::club_entry(club(2, "banner"));
  with_banner.banner = true;
  ClubEntry with_both = records::club_entry(club(3, "both"));
  with_both.avatar = Bytes(3, 0xCC);
  with_both.banner = true;
  auto bytes =
      records::club_info(protocol(), {with_avatar, with_banner, with_both, records::club_entry(club(4, "last"))});
  ASSERT_TRUE(bytes);
  const decode::ClubWalk walked = walk_record(*bytes, 55);
  ASSERT_EQ(walked.clubs.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(walked.clubs[i].club_id, i + 1);
    EXPECT_EQ(walked.clubs[i].name, std::vector<std::string>({"avatar", "banner", "both", "last"})[i]);
  }
}

TEST(ClubWalk, AnAvatarLengthAboveTwentyFourStopsAfterItsEntry) {
  ClubEntry with_avatar = records::club_entry(club(1, "avatar"));
  with_avatar.avatar = Bytes(24, 0);
  auto bytes = records::club_info(protocol(), {with_avatar, records::club_entry(club(2, "next"))});
  ASSERT_TRUE(bytes);
  // The entry starts at 52, its 6-byte name at byte 17: e = 184, and the
  // avatar's 5-bit length sits at e + 207 (bits 391..395), 24 = 11000.
  Bytes patched = *bytes;
  const std::uint64_t field = 184 + 207;
  // The field's highest bit comes first, while positions inside a byte count from its lowest bit.
  // The first round writes position 391, the top bit of byte 48, and the last writes 395, bit 3 of
  // byte 49. Against the 24 already there, just that last bit changes.
  for (unsigned bit = 0; bit < 5; ++bit) {  // 25 = 11001: the low bit comes last
    const std::uint64_t p = field + bit;
    const bool set = (25 >> (4 - bit)) & 1;
    if (set)
      patched[p / 8] |= static_cast<std::uint8_t>(1u << (p % 8));
    else
      patched[p / 8] &= static_cast<std::uint8_t>(~(1u << (p % 8)));
  }
  // Reads the field from the untouched record. If the layout ever moves, this fails with a clear
  // cause before the walk meets a patch in the wrong place.
  bsn::BitReader original(*bytes);
  ASSERT_TRUE(original.set_position(field));
  ASSERT_EQ(*original.read(5), 24u);
  bsn::BitReader reader(patched);
  auto walk = decode::walk_club_summaries(reader, 8 * patched.size());
  ASSERT_TRUE(walk);
  EXPECT_EQ(walk->clubs, std::vector<ClubSummary>{club(1, "avatar")});
  // The club is kept although its avatar length is refused, but the stop stays at the start of its
  // own entry instead of moving on to the next.
  EXPECT_EQ(walk->stop, 52u);
}

TEST(ClubWalk, StopsAfterTwoHundredAndOneClubs) {
  std::vector<ClubSummary> list;
  // There are two clubs more than the walk takes, so the end of the record cannot be what stops
  // it. The last club kept, list[200], has the id 201 and the name c200.
  for (std::uint32_t i = 0; i < 203; ++i) list.push_back(club(i + 1, "c" + std::to_string(i)));
  auto bytes = records::club_info(protocol(), entries(list));
  ASSERT_TRUE(bytes);
  const decode::ClubWalk walked = walk_record(*bytes, 55);
  ASSERT_EQ(walked.clubs.size(), 201u);
  EXPECT_EQ(walked.clubs.back(), list[200]);
  // The stop is where the 202nd entry starts: a walk of exactly 201 clubs
  // ends at the same position.
  std::vector<ClubSummary> first(list.begin(), list.begin() + 201);
  EXPECT_EQ(walk_record(*records::club_info(protocol(), entries(first)), 55).stop, walked.stop);
}

TEST(ClubLists, APartialRecordWaitsForTheRest) {
  // With two clubs, a cut can fall after the first one is complete. Returning that club alone
  // would look like a valid list, so such a prefix too must count as a shortage.
  const std::vector<ClubSummary> list = {club(1, "one", true), club(2, "two")};
  auto toon = records::toon_clubs(protocol(), entries(list));
  auto info = records::club_info(protocol(), entries(list));
  ASSERT_TRUE(toon && info);
  // Never a failure that ends the session, never a truncated list.
  records_test::expect_every_prefix_incomplete(protocol(), *toon);
  records_test::expect_every_prefix_incomplete(protocol(), *info);
}

TEST(ClubLists, AnUndescribedRecordIsWalkedOverTheBufferedBits) {
  // A schema that does not describe the record: its decode fails with a
  // codec error, and the walk runs over what is buffered.
  const auto other = native_test::protocol_with(
      "type Battlenet::Client::Club::GetToonClubsResponse = struct { m_head: choice(1, 0, 1) { 0 a: void } }\n",
      {"Battlenet::Client::Club::GetToonClubsResponse"});
  const std::vector<ClubSummary> list = {club(5, "walked")};
  auto bytes = records::toon_clubs(protocol(), entries(list));
  ASSERT_TRUE(bytes);
  (*bytes)[1] |= 0x08;  // bit 11, the choice index of the other schema
  ScopedEnv errors("ZO2_TRACE_NATIVE_ERRORS", "");
  testing::internal::CaptureStderr();
  // The walk still finds the club although the schema type cannot be decoded. The changed bit 11
  // lies before the entries, which start at bit 52, so it does not disturb them.
  const auto decoded = decode_as<IncomingKind::ClubSummaries>(other, *bytes);
  const std::string trace = testing::internal::GetCapturedStderr();
  std::vector<ClubSummary> expected = list;
  EXPECT_EQ(decoded, expected);
  const auto type = *other.incoming_type(13, 46);
  // A backward search from position 0 can match only at position 0, so this checks that the trace
  // begins with the line.
  EXPECT_EQ(trace.rfind(fmt::format("club-summaries type={} read positionally, type stopped at: "
                                    "bsn protocol error: decoded choice index 1 is not declared\n",
                                    type),
                        0),
            0u)
      << trace;
  // Without an end from the schema the walk is bounded by the buffer, so all three counts equal
  // the full size of the record.
  EXPECT_NE(trace.find(fmt::format("club-summaries clubs=1 record_bytes={0} walked_bytes={0} buffer_bytes={0}\n",
                                   bytes->size())),
            std::string::npos)
      << trace;
}

TEST(ClubLists, TracesOfAWalkedRecord) {
  auto bytes = records::toon_clubs(protocol(), entries({club(1, "one")}));
  ASSERT_TRUE(bytes);
  ScopedEnv errors("ZO2_TRACE_NATIVE_ERRORS", "1");
  testing::internal::CaptureStderr();
  (void)decode_as<IncomingKind::ClubSummaries>(protocol(), *bytes);
  const std::string trace = testing::internal::GetCapturedStderr();
  // The schema decode ends 41 bits and one byte per club after the stop;
  // the buffered bytes are counted whole, the walked ones rounded down.
  const std::uint64_t end = walk_record(*bytes, 46).stop + 41 + 8;
  // The record's bits leave out the 11 bits of the route header, while the buffer's bits count it.
  // The whole trace is compared, so an extra line would fail as well.
  EXPECT_EQ(trace, fmt::format("club-summaries walked type={} record_bits={} buffer_bits={}\n"
                               "club-summaries clubs=1 record_bytes={} walked_bytes={} buffer_bytes={}\n",
                               *protocol().incoming_type(13, 46), end - 11, 8 * bytes->size(), bytes->size(),
                               bytes->size(), end / 8));
}

TEST(ClubInvitations, FixedPositionsAndTheMendedShortage) {
  auto bytes = records::club_invite(protocol(), {7, 1});
  ASSERT_TRUE(bytes);
  // 26 bytes are 208 bits, which is the position the decoder moves to at the end. The cut below
  // takes away exactly the last byte of these.
  ASSERT_EQ(bytes->size(), 26u);
  EXPECT_EQ(decode_as<IncomingKind::ClubInviteAction>(protocol(), *bytes), (native::model::ClubInviteAction{7, 1}));
  // With 25 bytes buffered the final move to bit 208 is a shortage: the
  // stream waits for the last byte instead of ending the session.
  const Bytes partial(bytes->begin(), bytes->end() - 1);
  bsn::BitReader reader(partial);
  ASSERT_TRUE(reader.set_position(11));
  auto waiting = decode::decode_club_invite(reader);
  ASSERT_FALSE(waiting);
  EXPECT_TRUE(waiting.error().is(error::ErrorKind::IncompleteFrame)) << waiting.error().message();
  records_test::expect_every_prefix_incomplete(protocol(), *bytes);
}

TEST(ClubSearch, OnlyArrayElementsAreCollected) {
  bsn::BsnStruct answer;
  // Direct array elements are collected, here 5 and 7, and so is 11, whose array sits behind an
  // optional and a choice. Left out are 4294967296, one above the 32-bit range, 8, in an array
  // inside an array, and 9, a plain integer field.
  answer.fields.push_back(
      bsn::BsnField{0, "m_clubs",
                    BsnValue::array({BsnValue::integer(5), BsnValue::integer(4294967296LL), BsnValue::integer(7),
                                     BsnValue::array({BsnValue::integer(8)})})});
  answer.fields.push_back(bsn::BsnField{1, "m_count", BsnValue::integer(9)});
  answer.fields.push_back(
      bsn::BsnField{2, "m_more", BsnValue::some(BsnValue::choice(0, BsnValue::array({BsnValue::integer(11)})))});
  answer.fields.push_back(bsn::BsnField{3, "m_none", BsnValue::none()});
  std::vector<std::uint32_t> ids;
  decode::collect_club_ids(BsnValue::structure(std::move(answer)), ids);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{5, 7, 11}));

  // 4294967295 is the largest 32-bit id and must be kept, where the value one higher was skipped
  // above. The 3 passed beside the list does not show up among the ids.
  auto bytes = records::club_search(protocol(), 3, {10, 20, 4294967295u});
  ASSERT_TRUE(bytes);
  EXPECT_EQ(decode_as<IncomingKind::ClubSearch>(protocol(), *bytes), (std::vector<std::uint32_t>{10, 20, 4294967295u}));
  auto empty = records::club_search(protocol(), 3, {});
  EXPECT_EQ(decode_as<IncomingKind::ClubSearch>(protocol(), *empty), std::vector<std::uint32_t>{});
}

TEST(MemberClanTags, AnswersAndRefusals) {
  using native::model::MemberClanTag;
  const MemberClanTag full{12, 0, 99, "TAG"};
  EXPECT_EQ(decode_as<IncomingKind::MemberClanTag>(protocol(), *records::member_clan_tag(protocol(), full)), full);
  // An empty tag and an empty club id are both absent.
  EXPECT_EQ(decode_as<IncomingKind::MemberClanTag>(protocol(), *records::member_clan_tag(protocol(), {12, 3, {}, ""})),
            (MemberClanTag{12, 3, {}, {}}));

  // Each schema from here on departs from what the decoder needs in one way. This one widens
  // m_result to 32 bits, so that 65536, one above the 16-bit maximum, can be sent and must be
  // refused by the decoder's own range check.
  const auto wide = native_test::protocol_with(
      "type Battlenet::Client::Club::GetMemberClanTagsResponse = struct { GetMemberClanTags: struct { m_token: u32 }, "
      "m_result: u32, m_clubId: optional u32, m_clubTag: optional string(5, 0, 31) }\n",
      {"Battlenet::Client::Club::GetMemberClanTagsResponse"});
  const auto no_token = native_test::protocol_with(
      "type Battlenet::Client::Club::GetMemberClanTagsResponse = struct { GetMemberClanTags: struct { m_other: u8 }, "
      "m_result: u16 }\n",
      {"Battlenet::Client::Club::GetMemberClanTagsResponse"});
  // The request member exists here but is a plain number, so there is no struct in which to look
  // for the token.
  const auto no_request = native_test::protocol_with(
      "type Battlenet::Client::Club::GetMemberClanTagsResponse = struct { GetMemberClanTags: u8, m_result: u16 }\n",
      {"Battlenet::Client::Club::GetMemberClanTagsResponse"});
  const auto no_result = native_test::protocol_with(
      "type Battlenet::Client::Club::GetMemberClanTagsResponse = struct { GetMemberClanTags: struct { m_token: u32 } "
      "}\n",
      {"Battlenet::Client::Club::GetMemberClanTagsResponse"});
  const auto not_struct = native_test::protocol_with("type Battlenet::Client::Club::GetMemberClanTagsResponse = u8\n",
                                                     {"Battlenet::Client::Club::GetMemberClanTagsResponse"});
  struct Case {
    // Held by reference, so the schemas declared above must outlive the cases.
    const Protocol& protocol;
    Bytes body;  // after the header
    const char* text;
  };
  auto body = [](std::initializer_list<std::pair<std::uint64_t, unsigned>> fields) {
    // The command comes first and the slot second here, the reverse of incoming_type(13, 53)
    // below. The header is part of the returned bytes.
    bsn::BitWriter w = *protocol().write_route_header(53, 13);
    for (auto [value, bits] : fields) EXPECT_TRUE(w.write(value, bits));
    w.align();
    return w.bytes();
  };
  const Case cases[] = {
      {wide, body({{1, 32}, {65536, 32}, {0, 1}, {0, 1}}), "member-clan-tag result is outside u16"},
      {no_token, body({{1, 8}, {0, 16}}), "member-clan-tag response omits its token"},
      {no_request, body({{1, 8}, {0, 16}}), "member-clan-tag response omits its request token"},
      {no_result, body({{1, 32}}), "member-clan-tag response omits its result"},
      {not_struct, body({{1, 8}}), "member-clan-tag response is not a struct"},
  };
  for (const Case& c : cases) {
    auto reader = records_test::body_reader(c.body);
    auto tag = decode::decode_member_clan_tag(c.protocol, *c.protocol.incoming_type(13, 53), reader);
    ASSERT_FALSE(tag) << c.text;
    // The whole error is compared, because a shortage would also count as a failure and could hide
    // a missing check.
    EXPECT_EQ(tag.error(), error::Error::native_protocol(c.text));
  }
}

TEST(ClubSettings, AcknowledgedAsASummary) {
  auto bytes = records::club_settings(protocol(), "Welcome", std::string(1024, 'd'));
  ASSERT_TRUE(bytes);
  auto message = native_test::decode_record(protocol(), *bytes);
  ASSERT_TRUE(message) << message.error().message();
  // Neither of the two texts reaches the message. The record is read to its end, and what remains
  // is its kind with a count of 0.
  EXPECT_EQ(native::model::debug_text(*message),
            "StartupSummary(StartupSummary { kind: \"club-settings\", item_count: 0, complete: None })");
  records_test::expect_every_prefix_incomplete(protocol(), *bytes);
}

}  // namespace
