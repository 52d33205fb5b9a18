// The presence service: its two records through the schema mirrors, the two
// requests, the presence directory's links, relinks and account ranking,
// and the identity derived from the stored field values.

#include <cstdlib>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "bsn/codec.hpp"
#include "native/presence/presence_directory.hpp"
#include "scoped_env.hpp"
#include "session_records.hpp"
#include "test_schema.hpp"

namespace {

using bsn::BsnValue;
using native::model::IncomingKind;
using native::model::PresenceField;
using native::model::PresenceFields;
using native::model::PresenceUpdate;
using native::presence::PresenceDirectory;
using native::presence::PresenceIdentity;
using native_test::ScopedEnv;
namespace model = native::model;
namespace presence = native::presence;
namespace records = peers::records;
using Bytes = std::vector<std::uint8_t>;

// gtest builds a new fixture for each test, so protocol_ is generated afresh and nothing one test
// does can reach another. The announcement and update tests build a record with the records
// helpers, read it back through decode and compare the model values.
class PresenceRecords : public ::testing::Test {
 protected:
  // Takes the builder's Result as it comes, so the calls nest. A failed build is reported here
  // with its message, while the outcome of reading is handed back unjudged, since several tests
  // expect a refusal.
  error::Result<model::IncomingMessage> decode(const error::Result<Bytes>& bytes) {
    EXPECT_TRUE(bytes) << bytes.error().message();
    return native_test::decode_record(protocol_, *bytes);
  }
  native::protocol::Zo2NativeProtocol protocol_ = native_test::generated_protocol();
};

TEST_F(PresenceRecords, AnnouncementsRoundTripWithEveryFlagAndSize) {
  PresenceFields fields;
  // Sixteen rounds cover each combination of four flag bits. The identifier follows bits, except
  // that 255 stands in for 15, and multiples of three have no fixed size: bits 3 gives handle
  // 0x10003 without a size, bits 14 a size of 14000.
  for (std::uint8_t bits = 0; bits < 16; ++bits) {
    fields.entries.push_back(PresenceField{0x10000u + bits,
                                           static_cast<std::uint8_t>(bits == 15 ? 255 : bits),
                                           {bits},
                                           bits % 3 == 0 ? std::nullopt : std::optional<std::uint16_t>(bits * 1000)});
  }
  // The upper ends: the largest handle, the largest 16-bit size, and identifier 25, the last one
  // before the range refused below.
  fields.entries.push_back(PresenceField{0xFFFFFFFFu, 25, {0}, std::uint16_t{65535}});
  auto message = decode(records::presence_fields(protocol_, fields));
  ASSERT_TRUE(message) << message.error().message();
  EXPECT_EQ(*model::incoming_if<IncomingKind::PresenceFields>(*message), fields);

  PresenceFields hundred;
  // One hundred entries are still accepted. They all repeat handle 7, so the limit is on the
  // count, and a repeated handle is no reason to refuse the record.
  hundred.entries.assign(100, PresenceField{7, 1, {}, std::uint16_t{1}});
  EXPECT_TRUE(decode(records::presence_fields(protocol_, hundred)));
  hundred.entries.push_back(hundred.entries.back());
  auto too_many = decode(records::presence_fields(protocol_, hundred));
  ASSERT_FALSE(too_many);
  // rfind with position 0 can match only at the start, which makes this a prefix test and leaves
  // any text after the semicolon unchecked.
  EXPECT_EQ(std::string(too_many.error().text()).rfind("presence announcement contains too many field definitions;", 0),
            0u);

  // 26 and 254 are the edges of the gap between identifiers 25 and 255, both of which passed
  // above.
  for (std::uint8_t identifier : {26, 100, 254}) {
    auto unknown = decode(records::presence_fields(protocol_, {{PresenceField{7, identifier, {}, {}}}}));
    ASSERT_FALSE(unknown) << int(identifier);
    EXPECT_EQ(std::string(unknown.error().text()).rfind("presence announcement contains an unknown field type;", 0),
              0u);
  }
}

TEST_F(PresenceRecords, UpdatesRoundTripUpToTheirDataLimit) {
  // The members in order are the local id, master id, field data, cleared handles, handles,
  // variable sizes and online flag.
  PresenceUpdate update{7, 9, Bytes{0xDE, 0xAD, 0xBE}, {3, 4}, {5, 6, 7}, {1, 2}, false};
  // The record is built once without a level0 pair and once with one. The same update must come
  // back both times, so the pair may not disturb the other members.
  for (auto level0 : {std::optional<std::pair<bool, std::uint32_t>>{}, std::optional(std::pair{true, 4294967295u})}) {
    auto message = decode(records::presence_update(protocol_, update, level0));
    ASSERT_TRUE(message) << message.error().message();
    EXPECT_EQ(*model::incoming_if<IncomingKind::PresenceUpdate>(*message), update);
  }
  update.online = true;
  // Fifteen sizes of 65535 could not describe 1024 bytes of data, yet this record decodes. Reading
  // does not compare the sizes with the data; that check belongs to the directory's apply.
  update.field_data.assign(1024, 0x11);
  update.cleared_handles.assign(15, 1);
  update.handles.assign(15, 2);
  update.variable_sizes.assign(15, 65535);
  auto full = decode(records::presence_update(protocol_, update));
  ASSERT_TRUE(full) << full.error().message();
  EXPECT_EQ(*model::incoming_if<IncomingKind::PresenceUpdate>(*full), update);

  // The 1025th byte. decode expects the build itself to succeed, so the refusal has to come from
  // reading the record.
  update.field_data.push_back(0);
  auto too_large = decode(records::presence_update(protocol_, update));
  ASSERT_FALSE(too_large);
  EXPECT_EQ(std::string(too_large.error().text()).rfind("presence update field data is too large;", 0), 0u);
}

TEST_F(PresenceRecords, UpdateTraceShowsTheLinkFields) {
  const PresenceUpdate update{7, 9, Bytes{0x00, 0xAB}, {3}, {5, 6}, {2}, true};
  // Set before the decodes, since it is they that write the trace lines.
  ScopedEnv trace("ZO2_TRACE_PRESENCE_LINKS", "");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(decode(records::presence_update(protocol_, update, std::pair{false, 12u})));
  ASSERT_TRUE(decode(records::presence_update(protocol_, update)));
  // The level0 pair, which the decoded update does not show, is visible here as Some or None. The
  // cleared handle 3 is not printed, and the data bytes run together as two hex digits each, so
  // the leading 00 stays.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "presence-update local=7 master=9 online=true level0=Some((false, 12)) handles=[5, 6] sizes=[2] data=00ab\n"
            "presence-update local=7 master=9 online=true level0=None handles=[5, 6] sizes=[2] data=00ab\n");
}

TEST_F(PresenceRecords, StatisticsSubscriptionDiffersOnlyInItsFlag) {
  auto on = protocol_.presence_statistics_subscribe(true);
  auto off = protocol_.presence_statistics_subscribe(false);
  ASSERT_TRUE(on && off);
  // Equal lengths are required before the loop, which uses one index for both records.
  ASSERT_EQ(on->size(), off->size());
  int differing_bits = 0;
  // The XOR leaves a one bit wherever the records differ, so the sum of the popcounts is the
  // number of differing bits.
  for (std::size_t i = 0; i < on->size(); ++i) differing_bits += __builtin_popcount((*on)[i] ^ (*off)[i]);
  EXPECT_EQ(differing_bits, 1);
  EXPECT_EQ((*on)[0], 2 | 0x40);  // command 2, slot 4
  // The header takes eleven bits, so three of them are in byte 1 and the mask drops the body bits
  // above. The slot straddles the bytes with its top bit first: 4 is 0100, so bit 7 of byte 0 is
  // clear and 100 is left for here.
  EXPECT_EQ((*on)[1] & 0x07, 4);
}

TEST_F(PresenceRecords, TemporaryPresenceCarriesOneToTenHandles) {
  std::vector<model::ToonHandle> handles;
  // Each member differs from handle to handle, so a repeated or swapped entry would show. The
  // first is region 1, program 1000000, realm 0, id 1; the last is region 10, program 1000009,
  // realm 18, id 2^54.
  for (std::uint32_t i = 0; i < 10; ++i)
    handles.push_back({static_cast<std::uint8_t>(i + 1), 1000000 + i, 2 * i, 1ull << (i * 6)});
  auto record = protocol_.temporary_presence(handles);
  ASSERT_TRUE(record) << record.error().message();
  EXPECT_EQ((*record)[0], 4 | 0x40);
  // Decoding begins at bit 11, just behind the record header.
  auto decoded = bsn::BsnCodec::decode(protocol_.metadata(), protocol_.types().temporary_presence_request, *record,
                                       std::nullopt, 11);
  ASSERT_TRUE(decoded) << decoded.error().message();
  // Header bits plus body bits, rounded up to whole bytes, must give the record's length, so no
  // stray byte follows the list.
  EXPECT_EQ((decoded->bits + 11 + 7) / 8, record->size());
  const auto& list = *decoded->value.as_struct()->get("m_toonList")->value.as_array();
  ASSERT_EQ(list.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) {
    const auto& toon = *list[i].as_struct();
    EXPECT_EQ(toon.get("m_region")->value, BsnValue::integer(handles[i].region));
    // The program goes out as a code carrying its 32 bits.
    EXPECT_EQ(toon.get("m_programId")->value, BsnValue::four_cc(handles[i].program_id));
    EXPECT_EQ(toon.get("m_realm")->value, BsnValue::integer(handles[i].realm));
    EXPECT_EQ(toon.get("m_id")->value, BsnValue::integer(handles[i].id));
  }

  // The count is checked before any schema look-up: a schema without the
  // members still gives the count's error.
  const auto bare =
      native_test::protocol_with("type Battlenet::Client::Presence::TemporaryPresenceRequest = struct {}\n",
                                 {"Battlenet::Client::Presence::TemporaryPresenceRequest"});
  const auto count_error =
      error::Error::native_protocol("temporary presence requires between one and ten toon handles");
  // The eleventh handle. With the bare schema a look-up made first would complain of a missing
  // member instead, so getting the count's error proves the order.
  handles.push_back(handles.front());
  EXPECT_EQ(bare.temporary_presence(handles).error(), count_error);
  EXPECT_EQ(protocol_.temporary_presence({}).error(), count_error);
  // One handle passes the count check and gets as far as the look-up, which fails on the member
  // TemporaryPresence.
  auto schema_error = bare.temporary_presence(std::span(handles).first(1));
  ASSERT_FALSE(schema_error);
  EXPECT_EQ(schema_error.error(),
            error::Error::native_protocol(
                fmt::format("BSN struct {} has no field named TemporaryPresence",
                            *bare.metadata().unique_type_id("Battlenet::Client::Presence::TemporaryPresenceRequest"))));
}

// --- The directory ---

constexpr std::uint32_t kAccountFirst = 0x1001B;
// The account is read from here when 0x1001B is missing or zero; both hold a big-endian 32-bit
// number.
constexpr std::uint32_t kAccountSecond = 0x10005;
// Twelve bytes: a 32-bit label, then a 64-bit id, both big-endian.
constexpr std::uint32_t kProfile = 0x10014;
// Seventeen bytes: one for the region, four for the program, four for the realm and eight for the
// id.
constexpr std::uint32_t kToon = 0x10019;
// Variable in size: two length bytes, then the text. See the clan tag cases in the identity test.
constexpr std::uint32_t kClanTag = 0x50004;
constexpr std::uint32_t kAway = 0x10020;
constexpr std::uint32_t kAccountByType = 0x30001;  // announced with identifier 21

// Account fields are stored most significant byte first: 1000 becomes 00 00 03 E8.
Bytes be32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}

class Directory : public ::testing::Test {
 protected:
  void SetUp() override {
    PresenceFields fields;
    // Entries without a size are variable and take one from the update's size list. Handles 1 and
    // 2 are plain one-byte fields that mean nothing to the identity, which suits the tests about
    // links and storage.
    fields.entries = {
        {kAccountFirst, 1, {}, std::uint16_t{4}},
        {kAccountSecond, 1, {}, std::uint16_t{4}},
        {kProfile, 2, {}, std::uint16_t{12}},
        {kToon, 3, {}, std::uint16_t{17}},
        {kClanTag, 4, {}, std::nullopt},
        {kAway, 5, {}, std::uint16_t{1}},
        {kAccountByType, 21, {}, std::nullopt},
        {1, 0, {}, std::uint16_t{1}},
        {2, 0, {}, std::uint16_t{1}},
    };
    directory_.announce(fields);
  }

  // An update of these values; variable sizes follow the announced fields.
  PresenceUpdate update(std::uint32_t local, std::uint32_t master, bool online,
                        std::vector<std::pair<std::uint32_t, Bytes>> values, std::vector<std::uint32_t> cleared = {}) {
    PresenceUpdate u{local, master, {}, std::move(cleared), {}, {}, online};
    for (auto& [handle, bytes] : values) {
      u.handles.push_back(handle);
      const auto& field = directory_.announced().at(handle);
      // Fixed fields add no size, so this list can be shorter than the handles. An account, a
      // four-byte clan tag and an away byte give three handles, nine data bytes and the single
      // size 4.
      if (!field.fixed_size) u.variable_sizes.push_back(static_cast<std::uint16_t>(bytes.size()));
      u.field_data.insert(u.field_data.end(), bytes.begin(), bytes.end());
    }
    return u;
  }
  // Reports a refused update with its message and returns an empty identity, so the test can carry
  // on.
  PresenceIdentity apply(const PresenceUpdate& u) {
    auto identity = directory_.apply(u);
    EXPECT_TRUE(identity) << identity.error().message();
    return identity ? *identity : PresenceIdentity{};
  }

  PresenceDirectory directory_;
};

using Links = std::map<std::uint32_t, std::uint32_t>;

TEST_F(Directory, LinksFollowTheIdsTheServerUses) {
  // Local 7, master 0, on an empty directory.
  apply(update(7, 0, true, {{1, {0xA1}}}));
  // Without a master id the presence is stored under its local id and links to itself.
  EXPECT_EQ(directory_.links(), (Links{{7, 7}}));
  EXPECT_EQ(directory_.local_ids(), (Links{{7, 7}}));
  EXPECT_EQ(directory_.records().at(7).at(1), Bytes{0xA1});

  // Local 7, master 9: still stored under 7, and 9 now leads there.
  apply(update(7, 9, true, {{2, {0xB2}}}));
  EXPECT_EQ(directory_.links(), (Links{{7, 7}, {9, 7}}));
  EXPECT_EQ(directory_.records().size(), 1u);

  // Local 0, master 9: updates presence 7.
  apply(update(0, 9, false, {{1, {0xC3}}}));
  EXPECT_EQ(directory_.records().at(7).at(1), Bytes{0xC3});
  EXPECT_EQ(directory_.online().at(7), false);
  // An update with local id 0 leaves the recorded local id as it was.
  EXPECT_EQ(directory_.local_ids(), (Links{{7, 7}}));

  // Local 8, master 12, then local 5, master 8: stored under 12 without relinking.
  apply(update(8, 12, true, {}));
  apply(update(5, 8, true, {}));
  EXPECT_EQ(directory_.links(), (Links{{5, 12}, {7, 7}, {8, 12}, {9, 7}, {12, 12}}));
  // local_ids goes from the stored id to a local id, and the later update wins: 5 takes the place
  // of 8.
  EXPECT_EQ(directory_.local_ids().at(12), 5u);
  EXPECT_EQ(directory_.records().count(8), 0u);
}

TEST_F(Directory, APresenceWithoutALocalIdIsStoredButNotLookedUp) {
  apply(update(0, 20, true, {{kAccountSecond, be32(1000)}, {kProfile, Bytes(12, 1)}}));
  // The look-up maps answer with local ids, so a presence that has none cannot appear in them. The
  // identity is still built, as it is asked for by the stored id.
  EXPECT_TRUE(directory_.local_ids().empty());
  EXPECT_TRUE(directory_.accounts().empty());
  EXPECT_TRUE(directory_.profiles().empty());
  const PresenceIdentity identity = directory_.identity(20);
  EXPECT_EQ(identity.account, 1000u);
  EXPECT_EQ(identity.presence_state, model::PresenceState::Available);
}

TEST_F(Directory, RelinkingMovesValuesFlagsAndLinks) {
  // Stored under master 3, with 5 linked to it. Unlike the new master 9 in the first link test, 12
  // will already lead to a record of its own when local 5 is moved, and that forces the merge.
  apply(update(5, 3, true, {{1, {0x01}}, {2, {0x02}}}));
  apply(update(11, 12, false, {{2, {0x22}}}));
  ASSERT_EQ(directory_.links(), (Links{{3, 3}, {5, 3}, {11, 12}, {12, 12}}));
  // The server now names 12 for local 5: what was stored under 3 moves there.
  const PresenceIdentity identity = apply(update(5, 12, true, {}));
  EXPECT_EQ(directory_.records().count(3), 0u);
  // Field 1 moves over from 3. Field 2 exists on both sides, and the value already under 12, 0x22,
  // is kept over 0x02.
  EXPECT_EQ(directory_.records().at(12), (presence::PresenceRecord{{1, {0x01}}, {2, {0x22}}}));
  // The old id 3 is redirected and not dropped, so an update that still names 3 would land in 12.
  EXPECT_EQ(directory_.links(), (Links{{3, 12}, {5, 12}, {11, 12}, {12, 12}}));
  EXPECT_EQ(directory_.online(), (std::map<std::uint32_t, bool>{{12, true}}));
  EXPECT_EQ(directory_.local_ids(), (Links{{12, 5}}));
  EXPECT_EQ(identity.presence_state, model::PresenceState::Available);
}

TEST_F(Directory, FieldDataMustBeCutExactly) {
  struct Case {
    const char* what;
    PresenceUpdate update;
    std::string expected;  // empty: success
  };
  // These updates are written by hand, as the helper produces matching sizes. In the short case
  // handle 1 takes byte 0, then the profile (0x10014, or 65556) wants twelve bytes at offset 1
  // where two remain. A left-over size is refused even when it is 0 and the data fits. The last
  // case clears handle 5, which was neither announced nor stored, and still succeeds.
  const std::vector<Case> cases = {
      {"no identity", PresenceUpdate{0, 0, {}, {}, {}, {}, true}, "presence update has no identity"},
      {"unannounced handle", PresenceUpdate{1, 0, {1, 2}, {}, {99}, {}, true}, "presence field 99 was not announced"},
      {"two variable fields, one size", PresenceUpdate{1, 0, {1, 2}, {}, {kClanTag, kAccountByType}, {2}, true},
       "presence update omits a variable field size"},
      {"a size left over", PresenceUpdate{1, 0, {1, 2}, {}, {kClanTag}, {2, 0}, true},
       "presence update field sizes do not cover the payload: data_bytes=2, consumed_bytes=2, variable_sizes=2, "
       "consumed_variable_sizes=1"},
      {"bytes left over", PresenceUpdate{1, 0, {9, 9, 9}, {}, {}, {}, true},
       "presence update field sizes do not cover the payload: data_bytes=3, consumed_bytes=0, variable_sizes=0, "
       "consumed_variable_sizes=0"},
      {"data too short", PresenceUpdate{1, 0, {1, 2, 3}, {}, {1, kProfile}, {}, true},
       "presence update field data is shorter than announced: data_bytes=3, offset=1, field_handle=65556, "
       "field_size=12, handles=2, variable_sizes=0"},
      {"nothing at all", PresenceUpdate{1, 0, {}, {5}, {}, {}, true}, ""},
  };
  for (const Case& c : cases) {
    // A copy to compare with: a refused update must change neither links, records nor flags, even
    // if some of its fields were cut before the failure.
    PresenceDirectory before = directory_;
    auto result = directory_.apply(c.update);
    if (c.expected.empty()) {
      EXPECT_TRUE(result) << c.what;
      continue;
    }
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error(), error::Error::native_protocol(c.expected)) << c.what;
    EXPECT_EQ(directory_.links(), before.links()) << c.what;
    EXPECT_EQ(directory_.records(), before.records()) << c.what;
    EXPECT_EQ(directory_.online(), before.online()) << c.what;
  }
  // The empty update created presence 1's (empty) record, link and flag.
  EXPECT_TRUE(directory_.records().at(1).empty());
  EXPECT_EQ(directory_.links().at(1), 1u);
  EXPECT_EQ(directory_.online().at(1), true);
}

TEST_F(Directory, ClearingComesBeforeStoringAndAnnouncementsRecut) {
  apply(update(4, 0, true, {{1, {0x01}}, {2, {0x02}}}));
  // Handle 1 is both cleared and set. Were clearing done last, the new 0x11 would be lost.
  apply(update(4, 0, true, {{1, {0x11}}}, {1, 2}));
  EXPECT_EQ(directory_.records().at(4), (presence::PresenceRecord{{1, {0x11}}}));

  // A new definition of handle 2 with two bytes changes the next cut only.
  directory_.announce({{PresenceField{2, 0, {}, std::uint16_t{2}}}});
  EXPECT_EQ(directory_.records().at(4).at(1), Bytes{0x11});
  // The data is AA BB 12. Handle 1 was not in the second announcement but is still cut as one
  // byte, so announcing adds to the known fields and does not replace them.
  apply(update(4, 0, true, {{2, {0xAA, 0xBB}}, {1, {0x12}}}));
  EXPECT_EQ(directory_.records().at(4), (presence::PresenceRecord{{1, {0x12}}, {2, {0xAA, 0xBB}}}));
}

TEST_F(Directory, AccountsGoToTheBestRankedPresence) {
  apply(update(101, 30, true, {{kAccountSecond, be32(1000)}}));
  apply(update(102, 40, true, {{kAccountSecond, be32(1000)}}));
  EXPECT_EQ(directory_.accounts(), (Links{{1000, 101}}));  // equal ranks: the lower stored id

  // Local 102 now wins although its stored id 40 is the higher one, as the field's rank counts
  // before the id.
  apply(update(102, 40, true, {{kAccountFirst, be32(1000)}}));
  EXPECT_EQ(directory_.accounts(), (Links{{1000, 102}}));  // 0x1001B outranks

  // The type-21 field ranks like 0x10005; a presence without an account
  // field ranks lowest.
  apply(update(103, 50, true, {{kAccountByType, be32(2000)}}));
  EXPECT_EQ(directory_.accounts().at(2000), 103u);

  // The profile bytes read as label 1 and id 9. The toon bytes read as region 1, program 0x1234,
  // realm 1 and id 0x3039, which is 12345.
  apply(update(104, 60, true,
               {{kProfile, Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9}},
                {kToon, Bytes{1, 0, 0, 0x12, 0x34, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x30, 0x39}}}));
  EXPECT_EQ(directory_.presence_for_profile({1, 9}), 104u);
  EXPECT_EQ(directory_.presence_for_profile({1, 8}), std::nullopt);
  EXPECT_EQ(directory_.toons().at(model::ToonHandle{1, 0x1234, 1, 12345}), 104u);
}

TEST_F(Directory, IdentitiesOfUnknownAndOfflinePresences) {
  EXPECT_EQ(directory_.identity(77), PresenceIdentity{});
  EXPECT_EQ(directory_.identity(77).presence_state, model::PresenceState::Unknown);
  apply(update(8, 0, false, {{1, {0x00}}}));
  EXPECT_EQ(directory_.identity(8).presence_state, model::PresenceState::Offline);
  // The away flag outweighs the offline flag of the same update.
  apply(update(8, 0, false, {{kAway, {0x01}}}));
  EXPECT_EQ(directory_.identity(8).presence_state, model::PresenceState::Away);
}

TEST_F(Directory, FieldTraceShowsTheLinkFields) {
  ScopedEnv trace("ZO2_TRACE_PRESENCE_LINKS", "");
  ::testing::internal::CaptureStderr();
  // Only handles 0x10003 to 0x1001F are traced: not the clan tag, not 0x10020.
  apply(update(
      7, 9, true,
      {{kAccountSecond, be32(1000)}, {kClanTag, {0x01, 0x00, 'X', 'Y'}}, {kAway, {0x01}}, {kAccountFirst, be32(5)}}));
  // The lines come in the order of the update's handles, not sorted: 0x10005 before 0x1001B.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "presence-field local=7 master=9 handle=0x00010005 type=1 bytes=000003e8\n"
            "presence-field local=7 master=9 handle=0x0001001b type=1 bytes=00000005\n");
}

// --- Identity ---

TEST(PresenceIdentityRules, ReadTheFixedHandles) {
  using presence::PresenceRecord;
  // Only the type-21 account needs an announcement to be found; the other fields are recognised by
  // their handles.
  const presence::AnnouncedFields announced = {{0x30001, PresenceField{0x30001, 21, {}, std::nullopt}}};
  struct Case {
    const char* what;
    PresenceRecord record;
    std::optional<bool> online;
    std::string expected;  // the identity's debug text
  };
  const auto text = [](PresenceIdentity identity) { return model::debug_text(identity); };
  // Builds the expected text from a default identity with the given change, so a member set by
  // mistake shows up as a difference.
  const auto with = [](auto&& change) {
    PresenceIdentity identity;
    change(identity);
    return model::debug_text(identity);
  };
  // An account needs at least four bytes: three are ignored, and of five the first four are read,
  // giving 7. A first account of zero counts as missing, so 0x10005 supplies 1000.
  const std::vector<Case> cases = {
      {"empty", {}, std::nullopt, text({})},
      {"zero first account falls back",
       {{0x1001B, {0, 0, 0, 0}}, {0x10005, {0x00, 0x00, 0x03, 0xE8}}},
       std::nullopt,
       with([](auto& i) { i.account = 1000; })},
      {"short account", {{0x1001B, {0, 0, 1}}}, std::nullopt, text({})},
      {"type-21 account", {{0x30001, {0, 0, 0, 7, 9}}}, std::nullopt, with([](auto& i) { i.account = 7; })},
      {"11-byte profile", {{0x10014, Bytes(11, 1)}}, std::nullopt, text({})},
      {"20-byte profile",
       {{0x10014, {0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 3, 9, 9, 9, 9, 9, 9, 9, 9}}},
       std::nullopt,
       with([](auto& i) {
         // The first twelve bytes are read and the eight after them ignored. Eleven bytes give no
         // profile.
         i.profile = model::ProfileAddress{2, 3};
       })},
      {"toon",
       {{0x10019, {1, 0, 0, 0x12, 0x34, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x30, 0x39}}},
       std::nullopt,
       with([](auto& i) {
         i.toon = model::ToonHandle{1, 4660, 1, 12345};
       })},
      {"avatar", {{0x10013, {0x01, 0x02, 0x00, 0x05}}}, std::nullopt, with([](auto& i) {
         // Two big-endian 16-bit numbers: 0x0102 is 258 and 0x0005 is 5.
         i.avatar = model::ImageTableEntry{258, 5};
       })},
      {"clan tag of five", {{0x50004, {2, 1, 'A', 'B', 'C', 'D', 'E'}}}, std::nullopt, with([](auto& i) {
         // The text length is twice the first byte plus the second, which may be 0 or 1: 2 * 2 + 1
         // = 5. A 2 in the second byte is refused even where the sum would fit.
         i.clan_tag = "ABCDE";
       })},
      {"clan tag of the wrong length", {{0x50004, {2, 0, 'A', 'B', 'C', 'D', 'E'}}}, std::nullopt, text({})},
      {"clan tag of one space", {{0x50004, {0, 1, ' '}}}, std::nullopt, text({})},
      {"clan tag with a second byte of 2", {{0x50004, {0, 2, 'A', 'B'}}}, std::nullopt, text({})},
      {"clan tag trimmed", {{0x50004, {3, 0, 0xC2, 0xA0, 'T', 'Z', 0xC2, 0x85}}}, std::nullopt, with([](auto& i) {
         // C2 A0 and C2 85 are the no-break space and the next-line character in UTF-8. They count
         // towards the length, 3 * 2 = 6, and are trimmed afterwards.
         i.clan_tag = "TZ";
       })},
      {"clan tag not UTF-8", {{0x50004, {1, 0, 0xFF, 'A'}}}, std::nullopt, text({})},
      {"offline but away", {{0x10020, {0x01}}}, false, with([](auto& i) {
         i.presence_state = model::PresenceState::Away;
       })},
      {"in game wins", {{0x10011, {0x01}}, {0x50002, {0x01}}}, true, with([](auto& i) {
         // 0x10011 alone means busy, as the last case shows; the in-game flag is stronger.
         i.presence_state = model::PresenceState::InGame;
       })},
      {"two bytes are not in game", {{0x50002, {0x01, 0x00}}}, true, with([](auto& i) {
         // A flag is exactly one byte of 01. The two-byte value is ignored and the online flag
         // decides.
         i.presence_state = model::PresenceState::Available;
       })},
      {"busy needs exactly 01", {{0x10022, {0x02}}}, false, with([](auto& i) {
         i.presence_state = model::PresenceState::Offline;
       })},
      {"busy", {{0x10011, {0x01}}}, std::nullopt, with([](auto& i) { i.presence_state = model::PresenceState::Busy; })},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(model::debug_text(presence::build_identity(c.record, announced, c.online)), c.expected) << c.what;
  }
  // Without announcements there is no third choice.
  EXPECT_EQ(presence::build_identity({{0x30001, {0, 0, 0, 7}}}, {}, std::nullopt).account, std::nullopt);
}

}  // namespace
