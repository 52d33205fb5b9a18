// The mirrored record types: a value encoded by the codec puts every field
// where the hand-written readers of those records look for it.

#include <gtest/gtest.h>

#include "bsn/bits.hpp"
#include "schema_values.hpp"
#include "test_schema.hpp"

namespace {

using bsn::BitReader;
using bsn::BsnValue;
using native::protocol::FieldList;
using Bytes = std::vector<std::uint8_t>;

// Each test names members by the schema, encodes them, and reads the bits back at positions and
// widths written out by hand. A schema change that moves or resizes a field therefore shows up as
// a wrong value here.
class Mirrors : public ::testing::Test {
 protected:
  // Runs the request encoder on a type the client receives, which gives the test an incoming
  // record without a server. This helper takes the slot before the command, while encode_request
  // takes the command first. The bytes start with the 11-bit header, so the body begins at bit 11.
  Bytes record(std::uint8_t slot, std::uint8_t command, FieldList fields) {
    auto type = protocol_.incoming_type(slot, command);
    EXPECT_TRUE(type);
    auto value = peers::struct_with(protocol_, *type, std::move(fields));
    EXPECT_TRUE(value) << value.error().message();
    auto bytes = protocol_.encode_request(command, slot, *type, *value);
    EXPECT_TRUE(bytes) << bytes.error().message();
    return *bytes;
  }
  // Builds one nested value, which needs the type of its own level. The path leads there from the
  // record type: "[]" steps into an array's element and any other step into the member of that
  // name, so {"m_clubs", "[]"} ends at the type of a single club.
  BsnValue element(std::uint8_t slot, std::uint8_t command, std::vector<std::string> path, FieldList fields) {
    std::uint32_t t = *protocol_.incoming_type(slot, command);
    for (const auto& step : path) t = step == "[]" ? *protocol_.array_element(t) : *protocol_.member_type(t, step);
    auto value = peers::struct_with(protocol_, t, std::move(fields));
    EXPECT_TRUE(value) << value.error().message();
    return *value;
  }
  // Reads at an absolute bit position counted from the start of the record, header included, so
  // the result does not depend on earlier reads.
  static std::uint64_t at(BitReader& r, std::uint64_t position, unsigned bits) {
    EXPECT_TRUE(r.set_position(position));
    return *r.read(bits);
  }

  native::protocol::Zo2NativeProtocol protocol_ = native_test::generated_protocol();
};

TEST_F(Mirrors, ClubInvitationMatchesTheAnswerLayout) {
  FieldList f;
  f.emplace_back("m_action", BsnValue::integer(1));
  f.emplace_back("m_program", BsnValue::integer(1));
  f.emplace_back("m_clubId", BsnValue::integer(7));
  f.emplace_back("m_reserved4", BsnValue::integer(4));
  const Bytes bytes = record(13, 54, std::move(f));
  // Bits fill each byte from the low end, and a value that crosses bytes puts its high bits first.
  // Slot 13 is binary 1101: its top bit is bit 7 of F6, above command 54 and the set bit, and the
  // remaining 101 are the low three bits of 0D.
  EXPECT_EQ(bytes, (Bytes{0xF6, 0x0D, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x04, 0x00, 0x00}));
  BitReader r(bytes);
  // The two-bit action sits at bits 11 and 12, so the program starts at 13.
  EXPECT_EQ(at(r, 13, 32), 1u);
  // The 32 bits from 149 end five bits into byte 22, which is where the 07 stands.
  EXPECT_EQ(at(r, 149, 32), 7u);
}

// Holds only the members the walk reads; the defaulted comparison lets whole lists be compared at
// once.
struct WalkedClub {
  std::uint32_t id;
  std::string name;
  std::uint8_t category;
  std::uint8_t kind;
  bool is_private;
  friend bool operator==(const WalkedClub&, const WalkedClub&) = default;
};

// The club-list walk at its fixed offsets, for well-formed entries.
std::vector<WalkedClub> walk(BitReader& r, std::uint64_t end, std::uint64_t& stop) {
  std::vector<WalkedClub> out;
  // The first entry starts at bit 52, and c stays at the start of the current entry. At 0 clubs
  // this is also the stop position.
  std::uint64_t c = 52;
  // The name length ends 80 bits into an entry, so fewer bits than that cannot hold another one.
  // After the last of three clubs, command 46 leaves at most 41 + 7 + 24 = 72 bits, which ends the
  // loop.
  while (c + 80 <= end) {
    WalkedClub club{};
    r.set_position(c + 32);
    club.id = static_cast<std::uint32_t>(*r.read(32));
    r.set_position(c + 72);
    const std::uint64_t n = *r.read(8);
    // An impossible length ends the walk before c moves, so the stop position stays at the start
    // of that entry.
    if (n == 0 || n > 32) break;
    // The name starts on the next whole byte. For the first entry, 52 + 80 = 132 rounds up to byte
    // 17; the ten letters of "Night Owls" then end at byte 27, so e is bit 216.
    const std::uint64_t s = (c + 80 + 7) / 8;
    const std::uint64_t e = 8 * (s + n);
    r.set_position(8 * s);
    auto name = r.read_bytes(n, false);
    club.name.assign(name->begin(), name->end());
    // Names vary in length, so everything after the name is found by its distance from the name's
    // end and not from the entry's start.
    r.set_position(e + 126);
    club.category = static_cast<std::uint8_t>(*r.read(8));
    r.set_position(e + 134);
    club.kind = static_cast<std::uint8_t>(*r.read(8));
    r.set_position(e + 263);
    club.is_private = (*r.read(8) & 1) != 0;
    out.push_back(club);
    // Steps back to two single bits that must be 0 in these entries; the order of the reads does
    // not matter, as each sets its own position.
    r.set_position(e + 206);
    EXPECT_EQ(*r.read(1), 0u);
    r.set_position(e + 235);
    EXPECT_EQ(*r.read(1), 0u);
    // The next entry follows without padding: with e at 216 it starts at bit 581, which is not on
    // a byte boundary, so each name has to be aligned anew.
    c = e + 365;
  }
  stop = c;
  return out;
}

TEST_F(Mirrors, ClubListsSitWhereTheWalkReadsThem) {
  // The last club takes the limits: the highest 32-bit id, a name of 32 bytes, the longest the
  // walk accepts, and 255 in both byte fields.
  const std::vector<WalkedClub> clubs = {
      {70001, "Night Owls", 3, 1, true}, {5, "x", 0, 2, false}, {4294967295u, std::string(32, 'Z'), 255, 255, true}};
  // Both commands carry the same club entries from the same first bit; they differ in what follows
  // the list.
  for (std::uint8_t command : {46, 55}) {
    for (std::size_t count = 0; count <= clubs.size(); ++count) {
      std::vector<BsnValue> list;
      for (std::size_t i = 0; i < count; ++i) {
        FieldList f;
        f.emplace_back("m_clubId", BsnValue::integer(clubs[i].id));
        f.emplace_back("m_name", BsnValue::string(clubs[i].name));
        f.emplace_back("m_category", BsnValue::integer(clubs[i].category));
        f.emplace_back("m_kind", BsnValue::integer(clubs[i].kind));
        f.emplace_back("m_private", BsnValue::integer(clubs[i].is_private ? 1 : 0));
        list.push_back(element(13, command, {"m_clubs", "[]"}, std::move(f)));
      }
      FieldList f;
      f.emplace_back("m_clubs", BsnValue::array(std::move(list)));
      if (command == 46) {
        // Command 46 has one more list after the clubs, filled here with one value for each club.
        f.emplace_back("m_trailer", BsnValue::array(std::vector<BsnValue>(count, BsnValue::integer(0))));
      }
      const Bytes bytes = record(13, command, std::move(f));
      BitReader r(bytes);
      std::uint64_t stop = 0;
      const auto walked = walk(r, bytes.size() * 8, stop);
      EXPECT_EQ(walked, std::vector<WalkedClub>(clubs.begin(), clubs.begin() + count));
      // After the clubs, command 46 has 41 bits, padding to a whole byte, and one byte for each
      // trailer value; command 55 has a single bit and padding. With no clubs the walk stops at
      // 52, which gives (52 + 48) / 8 = 12 bytes and (52 + 8) / 8 = 7 bytes.
      const std::uint64_t length = command == 46 ? (stop + 41 + 7) / 8 + count : (stop + 1 + 7) / 8;
      EXPECT_EQ(bytes.size(), length) << "command " << int(command) << ", " << count << " clubs";
    }
  }
}

TEST_F(Mirrors, PresenceRecordsFollowTheirBitLayouts) {
  std::vector<BsnValue> fields;
  {
    FieldList f;
    f.emplace_back("m_b1", BsnValue::boolean(true));
    // The choice index becomes the b4 bit: variant 0 writes a 0 and then the 16-bit size, while
    // variant 1, used for the second field, writes a 1 and no size.
    f.emplace_back("m_size", BsnValue::choice(0, BsnValue::integer(0x1234)));
    f.emplace_back("m_identifier", BsnValue::integer(21));
    f.emplace_back("m_handle", BsnValue::integer(0x1001B));
    fields.push_back(element(4, 1, {"m_fields", "[]"}, std::move(f)));
  }
  {
    FieldList f;
    f.emplace_back("m_b5", BsnValue::boolean(true));
    f.emplace_back("m_size", BsnValue::choice(1, BsnValue()));
    f.emplace_back("m_identifier", BsnValue::integer(255));
    f.emplace_back("m_handle", BsnValue::integer(7));
    fields.push_back(element(4, 1, {"m_fields", "[]"}, std::move(f)));
  }
  FieldList announce;
  announce.emplace_back("m_fields", BsnValue::array(std::move(fields)));
  const Bytes a = record(4, 1, std::move(announce));
  BitReader r(a);
  r.set_position(11);
  // The number of fields, in seven bits. The two fields follow back to back, so the reads below
  // depend on each other's widths and must stay in this order.
  EXPECT_EQ(*r.read(7), 2u);
  // b1, b2, b3, then b4 = 0: a fixed size follows.
  for (std::uint64_t bit : {1u, 0u, 0u, 0u}) EXPECT_EQ(*r.read(1), bit);
  EXPECT_EQ(*r.read(16), 0x1234u);
  EXPECT_EQ(*r.read(1), 0u);  // b5
  EXPECT_EQ(*r.read(8), 21u);
  EXPECT_EQ(*r.read(32), 0x1001Bu);
  for (std::uint64_t bit : {0u, 0u, 0u, 1u}) EXPECT_EQ(*r.read(1), bit);  // b4 = 1: no size
  EXPECT_EQ(*r.read(1), 1u);
  EXPECT_EQ(*r.read(8), 255u);
  EXPECT_EQ(*r.read(32), 7u);

  FieldList u;
  u.emplace_back("m_offline", BsnValue::boolean(true));
  u.emplace_back("m_localPresenceId", BsnValue::integer(7));
  u.emplace_back("m_masterPresenceId", BsnValue::integer(9));
  u.emplace_back("m_fieldData", BsnValue::bytes(Bytes{0xDE, 0xAD}));
  u.emplace_back("m_clearedHandles", BsnValue::array({BsnValue::integer(3)}));
  u.emplace_back("m_handles", BsnValue::array({BsnValue::integer(4), BsnValue::integer(5)}));
  u.emplace_back("m_variableSizes", BsnValue::array({BsnValue::integer(2)}));
  const Bytes b = record(4, 0, std::move(u));
  BitReader q(b);
  // Skips the 11-bit header and 19 bits of the body that this test does not check.
  q.set_position(11 + 19);
  EXPECT_EQ(*q.read(1), 1u);
  EXPECT_EQ(*q.read(32), 7u);
  EXPECT_EQ(*q.read(32), 9u);
  // The byte length of the field data, followed by the data itself. The lists after it each start
  // with a four-bit count.
  EXPECT_EQ(*q.read(11), 2u);
  EXPECT_EQ(*q.read_bytes(2, true), (Bytes{0xDE, 0xAD}));
  q.read(11);
  EXPECT_EQ(*q.read(4), 1u);
  EXPECT_EQ(*q.read(32), 3u);
  EXPECT_EQ(*q.read(4), 2u);
  EXPECT_EQ(*q.read(32), 4u);
  EXPECT_EQ(*q.read(32), 5u);
  EXPECT_EQ(*q.read(4), 1u);
  EXPECT_EQ(*q.read(16), 2u);
  EXPECT_EQ(*q.read(1), 0u);  // no level-0 pair
  q.read(8);
  // The reader must end in the record's last byte, so a member added at the end that takes more
  // than the padding is noticed.
  EXPECT_EQ((q.position() + 7) / 8, b.size());
}

TEST_F(Mirrors, CacheItemsAndToonsOfFriendsFollowTheirLayouts) {
  Bytes handle(40);
  // The bytes run from 1 to 40, all different, so a shifted or reordered handle cannot compare
  // equal.
  for (std::size_t i = 0; i < handle.size(); ++i) handle[i] = static_cast<std::uint8_t>(i + 1);
  FieldList item;
  item.emplace_back("m_contentHandle", BsnValue::bytes(handle));
  // The lowest value of the range shows that the field is stored as a distance from its minimum:
  // the raw read below gives 0, not 0x80000000.
  item.emplace_back("m_publicationTime", BsnValue::integer(-2147483648LL));
  FieldList cache;
  cache.emplace_back("m_items", BsnValue::array({element(11, 9, {"m_items", "[]"}, std::move(item))}));
  cache.emplace_back("m_token", BsnValue::integer(77));
  cache.emplace_back("m_totalItems", BsnValue::integer(1));
  cache.emplace_back("m_offset", BsnValue::integer(0));
  const Bytes c = record(11, 9, std::move(cache));
  BitReader r(c);
  r.set_position(11);
  EXPECT_EQ(*r.read(6), 1u);
  // With the 11-bit header and the six-bit count, these 23 bits reach bit 40, so the handle starts
  // exactly at byte 5.
  r.read(23);
  EXPECT_EQ(*r.read_bytes(40, true), handle);
  EXPECT_EQ(*r.read(32), 0u);  // the raw field of -2^31
  EXPECT_EQ(*r.read(32), 77u);
  EXPECT_EQ(*r.read(16), 1u);
  EXPECT_EQ(*r.read(16), 0u);

  FieldList name;
  name.emplace_back("m_region", BsnValue::integer(2));
  name.emplace_back("m_programId", BsnValue::four_cc(0x5332));
  name.emplace_back("m_realm", BsnValue::integer(1));
  name.emplace_back("m_name", BsnValue::string("Zeratul"));
  FieldList entry;
  entry.emplace_back("m_toonName", *peers::struct_with(protocol_, protocol_.types().toon_full_name, std::move(name)));
  entry.emplace_back("m_accountId", BsnValue::integer(1000));
  FieldList notify;
  notify.emplace_back("m_entries", BsnValue::array({element(3, 6, {"m_entries", "[]"}, std::move(entry))}));
  notify.emplace_back("m_complete", BsnValue::boolean(true));
  const Bytes t = record(3, 6, std::move(notify));
  BitReader q(t);
  q.set_position(11);
  EXPECT_EQ(*q.read(7), 1u);
  EXPECT_EQ(*q.read(8), 2u);
  EXPECT_EQ(*q.read(32), 0x5332u);
  EXPECT_EQ(*q.read(32), 1u);
  // The length is stored from its minimum as well: the seven letters of "Zeratul" are written as
  // 5.
  EXPECT_EQ(*q.read(7), 5u);  // byte length minus 2
  EXPECT_EQ(*q.read_bytes(7, true), (Bytes{'Z', 'e', 'r', 'a', 't', 'u', 'l'}));
  // These 32 and 64 bits lie between the name and the account id. They belong to members the test
  // did not set, and they read as 0.
  EXPECT_EQ(*q.read(32), 0u);
  EXPECT_EQ(*q.read(64), 0u);
  EXPECT_EQ(*q.read(32), 1000u);
  EXPECT_EQ(*q.read(1), 1u);
}

TEST_F(Mirrors, CurrentSeasonErrorFormIsSeventeenBits) {
  FieldList error_arm;
  error_arm.emplace_back("m_error", BsnValue::integer(0x0102));
  const auto season = *protocol_.incoming_type(10, 27);
  const auto response = *protocol_.member_type(season, "m_response");
  // Looks up the error variant by name and gets its index and its type; the index goes into the
  // choice and the type shapes its content.
  const auto arm = *protocol_.choice_variant(response, "error");
  FieldList f;
  f.emplace_back("m_response",
                 BsnValue::choice(arm.first, *peers::struct_with(protocol_, arm.second, std::move(error_arm))));
  const Bytes bytes = record(10, 27, std::move(f));
  BitReader r(bytes);
  r.set_position(11);
  EXPECT_EQ(*r.read(1), 1u);
  EXPECT_EQ(*r.read(16), 0x0102u);
  // One choice bit and a 16-bit error code make the seventeen bits; with the 11-bit header that is
  // 28 bits, which fill four bytes.
  EXPECT_EQ(bytes.size(), 4u);
}

}  // namespace
