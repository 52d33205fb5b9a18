// The friends service's notifications: friend-list pages with every
// operation and container, the remove bit's sense, names and profiles, the
// friends' toons and blocked accounts, with their limits and shortages.

#include <gtest/gtest.h>

#include "friend_records.hpp"
#include "native/decode/friend_decoders.hpp"
#include "native/decode/profile_values.hpp"
#include "record_decoding.hpp"
#include "test_schema.hpp"

namespace {

using bsn::BsnValue;
using native::model::AccountBlockEntry;
using native::model::FriendAccount;
using native::model::FriendCharacter;
using native::model::FriendEntry;
using native::model::FriendOperation;
using native::model::FriendsPage;
using native::model::FriendUpdate;
using native::model::IncomingKind;
using native::model::ProfileAddress;
using native::model::ToonFullName;
using peers::records::BlockRecord;
using peers::records::FriendRecord;
using peers::records::PersonName;
using records_test::Bytes;
using records_test::decode_as;
using records_test::protocol;
namespace decode = native::decode;
namespace records = peers::records;
using Protocol = native::protocol::Zo2NativeProtocol;
using Container = FriendRecord::Container;

// The last member has eight different bytes, so a swapped or shortened value cannot pass
// unnoticed.
const FriendCharacter kRaynor{0x5332, 1, 2, 0x1122334455667788ull};

// Writes the route header for slot 3, then each value in the given number of bits, and pads to a
// whole byte. It makes records that break off early or hold unknown choices, such as a count with
// no entries behind it.
Bytes hand_packed(std::uint8_t command, std::initializer_list<std::pair<std::uint64_t, unsigned>> fields) {
  bsn::BitWriter w = *protocol().write_route_header(command, 3);
  for (auto [value, bits] : fields) EXPECT_TRUE(w.write(value, bits));
  w.align();
  return w.bytes();
}

TEST(FriendsPages, EveryOperationAndContainer) {
  // Each record pairs with the update at the same index in the expected list. Together they cover
  // the three operations and the three containers, and removals by account as well as by
  // character.
  const std::vector<FriendRecord> sent = {
      {FriendOperation::Add, Container::Character, kRaynor, "Raynor", {}, ProfileAddress{7, 8}, "met on ladder", {}},
      {FriendOperation::Add, Container::Account, FriendAccount{5}, "Kerri#1", PersonName{"Sarah", "Kerrigan"},
       ProfileAddress{1, 2}, "note", "away"},
      {FriendOperation::Modify, Container::Account, FriendAccount{6}, {}, PersonName{{}, "Tosh"}, {}, {}, {}},
      {FriendOperation::Modify, Container::Bare, FriendAccount{7}, {}, {}, {}, {}, "ignored"},
      {FriendOperation::Remove, Container::Account, FriendAccount{8}, {}, {}, {}, {}, {}},
      {FriendOperation::Remove, Container::Account, kRaynor, {}, {}, {}, {}, {}},
  };
  // The two parts of a full name are joined, so Sarah and Kerrigan become one text, while Tosh
  // stands alone because the given name is absent. The texts "away" and "ignored" have no place in
  // the decoded entries, and a removal keeps nothing but the identity.
  const std::vector<FriendUpdate> expected = {
      {FriendOperation::Add, FriendEntry{kRaynor, "Raynor", {}, "met on ladder", ProfileAddress{7, 8}, {}}},
      {FriendOperation::Add,
       FriendEntry{FriendAccount{5}, "Kerri#1", "Sarah Kerrigan", "note", ProfileAddress{1, 2}, {}}},
      {FriendOperation::Modify, FriendEntry{FriendAccount{6}, {}, "Tosh", {}, {}, {}}},
      {FriendOperation::Modify, FriendEntry{FriendAccount{7}, {}, {}, {}, {}, {}}},
      {FriendOperation::Remove, FriendEntry{FriendAccount{8}, {}, {}, {}, {}, {}}},
      {FriendOperation::Remove, FriendEntry{kRaynor, {}, {}, {}, {}, {}}},
  };
  // The flag has three states, and absent must stay distinct from false. It takes one bit when
  // absent and two when present, so it also shifts everything behind it.
  for (std::optional<bool> complete : {std::optional<bool>{}, std::optional<bool>{false}, std::optional<bool>{true}}) {
    auto bytes = records::friends_page(protocol(), sent, complete);
    ASSERT_TRUE(bytes) << bytes.error().message();
    EXPECT_EQ(decode_as<IncomingKind::Friends>(protocol(), *bytes), (FriendsPage{expected, complete}));
    records_test::expect_every_prefix_incomplete(protocol(), *bytes);
  }
}

TEST(FriendsPages, CompleteFlagAndRemovalBits) {
  // First bit 0: no flag, the count starts at the second bit. One removal
  // by account (identity bit 0).
  const Bytes absent = hand_packed(30, {{0, 1}, {1, 7}, {1, 2}, {0, 1}, {42, 32}});
  // After the flag bit come the count in 7 bits, the operation in 2, where 1 is a removal, the
  // identity bit and the account id in 32. With the 11 bits of the header that makes 54, padded to
  // 7 bytes.
  const FriendsPage by_account = decode_as<IncomingKind::Friends>(protocol(), absent);
  EXPECT_EQ(by_account.complete, std::nullopt);
  ASSERT_EQ(by_account.updates.size(), 1u);
  EXPECT_EQ(by_account.updates[0].entry.identity, (native::model::FriendIdentity{FriendAccount{42}}));

  // Bits 1, 0: complete false. The identity bit 1 means a character: the
  // handle's members follow, program first.
  bsn::BitWriter w = *protocol().write_route_header(30, 3);
  // A removal goes straight from the operation to the identity bit, with no container choice
  // between them as an add has. The handle's members then take 32, 8, 32 and 64 bits.
  for (auto [value, bits] : {std::pair<std::uint64_t, unsigned>{1, 1},
                             {0, 1},
                             {1, 7},
                             {1, 2},
                             {1, 1},
                             {0x5332, 32},
                             {1, 8},
                             {2, 32},
                             {99, 64}}) {
    ASSERT_TRUE(w.write(value, bits));
  }
  w.align();
  const FriendsPage by_character = decode_as<IncomingKind::Friends>(protocol(), w.bytes());
  EXPECT_EQ(by_character.complete, std::optional<bool>{false});
  ASSERT_EQ(by_character.updates.size(), 1u);
  EXPECT_EQ(by_character.updates[0].entry.identity, (native::model::FriendIdentity{FriendCharacter{0x5332, 1, 2, 99}}));
}

TEST(FriendsPages, LimitsAndUnknownChoices) {
  // 64 bare updates are taken.
  std::vector<FriendRecord> many(
      64, FriendRecord{FriendOperation::Add, Container::Bare, FriendAccount{1}, {}, {}, {}, {}, {}});
  // The 7-bit count could say up to 127, so the limit of 64 is a rule of the decoder and not of
  // the format's width.
  auto full = records::friends_page(protocol(), many, true);
  ASSERT_TRUE(full);
  EXPECT_EQ(decode_as<IncomingKind::Friends>(protocol(), *full).updates.size(), 64u);

  struct Case {
    const char* what;
    Bytes bytes;
    const char* text;
  };
  // Operation and container are 2-bit choices with three known values each, 0 to 2, which leaves 3
  // as the unknown one.
  const Case cases[] = {
      // 65 fails before any update is read: nothing follows the count.
      {"65 updates", hand_packed(30, {{0, 1}, {65, 7}}), "friends snapshot has too many updates"},
      {"operation 3", hand_packed(30, {{0, 1}, {1, 7}, {3, 2}}), "friends snapshot has an unknown update choice"},
      {"container 3", hand_packed(30, {{0, 1}, {1, 7}, {0, 2}, {3, 2}}),
       "friends update contains an unknown container choice"},
  };
  for (const Case& c : cases) {
    auto reader = records_test::body_reader(c.bytes);
    auto page = decode::decode_friends(protocol(), reader);
    ASSERT_FALSE(page) << c.what;
    // The records break off at the bad value, so getting this error and not a shortage shows that
    // the decoder refuses the value before it asks for more bytes.
    EXPECT_EQ(page.error(), error::Error::native_protocol(c.text)) << c.what;
  }
}

TEST(FriendsPages, TheFullNameMemberMustBeOptional) {
  // The name member is a plain FullName in this schema. The account id ahead of it can still be
  // read, so decoding gets as far as the name.
  const auto plain = native_test::protocol_with(
      "type Battlenet::Friends::FriendContainer5::Account = struct { m_accountId: u32, "
      "m_fullName: Battlenet::Friends::FullName, m_profile: Battlenet::Profile::RecordAddress }\n",
      {"Battlenet::Friends::FriendContainer5::Account"});
  bsn::BitWriter w = *plain.write_route_header(30, 3);
  // One add of an account container whose name bit is set.
  for (auto [value, bits] : {std::pair<std::uint64_t, unsigned>{0, 1}, {1, 7}, {0, 2}, {1, 2}, {5, 32}, {1, 1}}) {
    ASSERT_TRUE(w.write(value, bits));
  }
  // The bits add up to 11 + 1 + 7 + 2 + 2 + 32 + 1 = 56, exactly 7 bytes. Nothing follows the name
  // bit, so the refusal must come before any part of the name is read.
  w.align();
  auto reader = records_test::body_reader(w.bytes());
  auto page = decode::decode_friends(plain, reader);
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error(), error::Error::native_protocol("expected an optional native field"));
}

// Both members are present in the struct whatever is passed; a missing part is a none value and
// not a missing field.
BsnValue person(std::optional<std::string> given, std::optional<std::string> surname) {
  bsn::BsnStruct s;
  auto text = [](const std::optional<std::string>& t) {
    return t ? BsnValue::some(BsnValue::string(*t)) : BsnValue::none();
  };
  s.fields.push_back(bsn::BsnField{0, "m_givenName", text(given)});
  s.fields.push_back(bsn::BsnField{1, "m_surname", text(surname)});
  return BsnValue::structure(std::move(s));
}

TEST(FriendNames, FullNameFromValue) {
  // The space goes only between two parts, so a lone part has none around it. An optional wrapper
  // is looked through, while none or a value of another type gives no name instead of an error.
  EXPECT_EQ(decode::full_name_from_value(person("Jim", "Raynor")), "Jim Raynor");
  EXPECT_EQ(decode::full_name_from_value(person({}, "Raynor")), "Raynor");
  EXPECT_EQ(decode::full_name_from_value(person("Jim", {})), "Jim");
  EXPECT_EQ(decode::full_name_from_value(person({}, {})), std::nullopt);
  EXPECT_EQ(decode::full_name_from_value(BsnValue::some(person("A", "B"))), "A B");
  EXPECT_EQ(decode::full_name_from_value(BsnValue::none()), std::nullopt);
  EXPECT_EQ(decode::full_name_from_value(BsnValue::integer(5)), std::nullopt);
}

TEST(FriendNames, ProfileAddressesOfZeroAreAbsentAndCodesAreNumbers) {
  auto address = [](BsnValue label, std::uint64_t id) {
    bsn::BsnStruct s;
    s.fields.push_back(bsn::BsnField{0, "m_label", std::move(label)});
    s.fields.push_back(bsn::BsnField{1, "m_id", BsnValue::integer(id)});
    return BsnValue::structure(std::move(s));
  };
  // The result has two layers, success outside and presence inside. Label 0 with id 0 is a success
  // that holds no address.
  EXPECT_EQ(*decode::profile_address_from_value(address(BsnValue::integer(0), 0)), std::nullopt);
  // The label may also come as a four-character code, and is kept as the same 32-bit number.
  EXPECT_EQ(*decode::profile_address_from_value(address(BsnValue::four_cc(0x53324150), 3)),
            (ProfileAddress{0x53324150, 3}));
}

TEST(FriendToons, PagesAndProfiles) {
  native::model::FriendToonPage page;
  page.entries.push_back({11, 0x5332, ProfileAddress{1, 2}, ToonFullName{1, 0x5332, 1, "Artanis"}});
  page.entries.push_back({12, 0x5333, std::nullopt, ToonFullName{2, 0x5333, 3, "Fenix"}});
  page.complete = true;
  auto bytes = records::friend_toons(protocol(), page);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(decode_as<IncomingKind::FriendToons>(protocol(), *bytes), page);
  records_test::expect_every_prefix_incomplete(protocol(), *bytes);

  // An empty page is the count and the flag: 11 + 8 bits.
  auto empty = records::friend_toons(protocol(), {{}, false});
  ASSERT_TRUE(empty);
  // The count takes 7 bits and the flag 1, so the 19 bits round up to 3 bytes.
  EXPECT_EQ(empty->size(), 3u);
  EXPECT_EQ(decode_as<IncomingKind::FriendToons>(protocol(), *empty), (native::model::FriendToonPage{}));

  native::model::FriendToonPage hundred;
  // 100 entries are the most a page may hold. The 7-bit count can still say 101, which is sent
  // below without entries and refused on the count alone.
  hundred.entries.assign(100, page.entries.back());
  EXPECT_EQ(
      decode_as<IncomingKind::FriendToons>(protocol(), *records::friend_toons(protocol(), hundred)).entries.size(),
      100u);
  const Bytes too_many = hand_packed(6, {{101, 7}});
  auto reader = records_test::body_reader(too_many);
  auto refused = decode::decode_friend_toons(reader);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), error::Error::native_protocol("friend toon notification has too many entries"));
}

TEST(AccountBlocks, PagesAndLimit) {
  // The entries have all names present, none of them, and a surname alone. The 4000000000 is above
  // the signed 32-bit range and must come back unchanged.
  const std::vector<BlockRecord> sent = {
      {5, "Zeratul", PersonName{"Zer", "Atul"}, 1},
      {6, {}, {}, 0},
      {7, {}, PersonName{{}, "Tassadar"}, 4000000000u},
  };
  const std::vector<AccountBlockEntry> expected = {
      {5, "Zeratul", "Zer Atul", 1},
      {6, {}, {}, 0},
      {7, {}, "Tassadar", 4000000000u},
  };
  auto bytes = records::account_blocks(protocol(), sent, true);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(decode_as<IncomingKind::AccountBlocks>(protocol(), *bytes),
            (native::model::AccountBlockPage{expected, true}));
  records_test::expect_every_prefix_incomplete(protocol(), *bytes);

  auto sixty_four = records::account_blocks(protocol(), std::vector<BlockRecord>(64, sent[1]), {});
  ASSERT_TRUE(sixty_four);
  const auto page = decode_as<IncomingKind::AccountBlocks>(protocol(), *sixty_four);
  EXPECT_EQ(page.entries.size(), 64u);
  EXPECT_EQ(page.complete, std::nullopt);
  // The builder writes 65 entries without complaint, so the refusal is the decoder's own. One
  // entry fewer was accepted just above.
  auto sixty_five = records::account_blocks(protocol(), std::vector<BlockRecord>(65, sent[1]), {});
  ASSERT_TRUE(sixty_five);
  auto reader = records_test::body_reader(*sixty_five);
  auto refused = decode::decode_account_blocks(protocol(), reader);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), error::Error::native_protocol("account block snapshot is too large"));
}

}  // namespace
