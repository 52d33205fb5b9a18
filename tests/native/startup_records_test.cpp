// The start-up, toon and cache records: the fake chat server encodes each
// with the codec through its schema mirror and the client's hand decoders
// read it back; every list cap holds at its limit and fails one over.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "schema_values.hpp"
#include "session_records.hpp"
#include "test_schema.hpp"

namespace {

using bsn::BsnValue;
using native::model::IncomingKind;
using native::model::StartupSummary;
namespace model = native::model;
namespace records = peers::records;
using Bytes = std::vector<std::uint8_t>;

// Encodes start-up records with the peer's builders, decodes them with the client and compares the
// results. Tests of good records compare whole models, while tests of limits go through outcome,
// which turns a summary or a failure into one text. Where the normal schema could not carry a bad
// value, a test builds a variant schema with wider fields and encodes through that. The fixture's
// protocol serves both directions, so the two sides agree on the types.
class StartupRecords : public ::testing::Test {
 protected:
  error::Result<model::IncomingMessage> decode(const error::Result<Bytes>& bytes) {
    EXPECT_TRUE(bytes) << bytes.error().message();
    return native_test::decode_record(protocol_, *bytes);
  }
  // The summary a record yields, or the failure's own text (before the
  // route context).
  std::string outcome(const error::Result<Bytes>& bytes) {
    auto message = decode(bytes);
    if (!message) {
      const std::string text(message.error().text());
      // If the route context is absent, find gives npos and substr keeps the whole text, so
      // nothing is lost from the comparison.
      return "error: " + text.substr(0, text.find("; native route"));
    }
    const auto* summary = model::incoming_if<IncomingKind::StartupSummary>(*message);
    // A record of another kind becomes a readable text, so the caller's comparison fails with the
    // kind's name in it.
    if (summary == nullptr) return "kind " + std::string(model::incoming_kind_name(model::incoming_kind(*message)));
    return model::debug_text(*summary);
  }

  native::protocol::Zo2NativeProtocol protocol_ = native_test::generated_protocol();
};

// Expected values pass through the same debug_text as the decoded ones, so the tables do not
// depend on how it lays out its text.
std::string summary_text(std::string_view kind, std::uint64_t count, std::optional<bool> complete = {}) {
  return model::debug_text(StartupSummary{kind, count, complete});
}

TEST_F(StartupRecords, SummariesAndTheirLimits) {
  const auto& p = protocol_;
  // The bytes stay a Result, so an encoder failure is reported when its case is decoded, not while
  // the table is being built.
  struct Case {
    const char* what;
    error::Result<Bytes> bytes;
    std::string expected;
  };
  // Counts are sums over the lists. A season at its caps gives 100 + 448 + 448 = 996. A Welcome at
  // its caps gives 15 + 4 + 128 = 147, so a realm mapping counts once however many from-entries it
  // has. Each case that goes over a limit does so in one list only, which makes its error text
  // certain. The season error 0x0102 is reported as 258.
  const std::vector<Case> cases = {
      {"site data of three", records::game_site_info(p, 3), summary_text("game-site-info", 3)},
      {"no site data", records::game_site_info(p, 0), summary_text("game-site-info", 0)},
      {"toon blocks without flag", records::toon_blocks(p, 0, std::nullopt), summary_text("toon-blocks", 0)},
      {"toon blocks complete", records::toon_blocks(p, 0, true), summary_text("toon-blocks", 0, true)},
      {"toon blocks not complete", records::toon_blocks(p, 0, false), summary_text("toon-blocks", 0, false)},
      {"one toon block", records::toon_blocks(p, 1, true), "error: non-empty toon-block snapshots are not supported"},
      {"season error", records::current_season_error(p, 0x0102), summary_text("current-season-error", 258)},
      {"empty season", records::current_season(p, false, 0, 0, 0), summary_text("current-season", 0, false)},
      {"season at every cap", records::current_season(p, true, 100, 448, 448),
       summary_text("current-season", 996, true)},
      {"101 matchmakers", records::current_season(p, true, 101, 0, 0),
       "error: current season has too many matchmakers"},
      {"449 leagues", records::current_season(p, true, 1, 449, 0), "error: current season has too many leagues"},
      {"449 configurations", records::current_season(p, true, 1, 2, 449),
       "error: current season has too many league configurations"},
      {"welcome", records::welcome(p, {3, {2, 0}, 5, "depot.example", "/path"}), summary_text("toon-welcome", 10)},
      {"welcome at every cap", records::welcome(p, {15, {16, 16, 16, 16}, 128, std::string(1024, 'u'), ""}),
       summary_text("toon-welcome", 147)},
      {"five realm mappings", records::welcome(p, {0, {0, 0, 0, 0, 0}, 0, "", ""}),
       "error: Welcome has too many realm mappings"},
      {"17 from-entries", records::welcome(p, {0, {17}, 0, "", ""}), "error: Welcome realm mapping is too large"},
      {"129 unlockable files", records::welcome(p, {0, {}, 129, "", ""}),
       "error: Welcome has too many unlockable files"},
      {"welcome text of 1025 characters", records::welcome(p, {0, {}, 0, std::string(1025, 'x'), ""}),
       "error: generated native string has too many characters"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.bytes), c.expected) << c.what;
}

TEST_F(StartupRecords, FailuresCarryTheRouteContextAndKeepTheirKind) {
  auto message = decode(records::toon_blocks(protocol_, 1, std::nullopt));
  ASSERT_FALSE(message);
  // The whole error is compared, kind as well as text. The type id is looked up at run time
  // because it depends on the metadata.
  EXPECT_EQ(message.error(),
            error::Error::native_protocol(
                fmt::format("non-empty toon-block snapshots are not supported; native route slot=3 command=33, root "
                            "Battlenet::Client::Friends::ToonBlockNotify (#{}), payload bits 0..7",
                            *protocol_.incoming_type(3, 33))));

  // A Welcome member that fails in the codec names its field and bit span,
  // then the route.
  const auto variant =
      native_test::protocol_with("type Battlenet::Client::Toon::Welcome = struct { m_depotRegion: int(3, 0, 5) }\n",
                                 {"Battlenet::Client::Toon::Welcome"});
  // write_route_header takes the command first and the slot second, while incoming_type further
  // down takes the slot first.
  bsn::BitWriter writer = *variant.write_route_header(10, 15);
  // The field is 3 bits wide with a range of 0 to 5, so 7 fits the bits but not the range. Writing
  // raw bits gets it into the record without an encoder's range check.
  ASSERT_TRUE(writer.write(7, 3));
  writer.align();
  auto failed = native_test::decode_record(variant, writer.bytes());
  ASSERT_FALSE(failed);
  // Adding the field and route context must not change the kind: a codec failure stays a Bsn
  // error.
  ASSERT_TRUE(failed.error().is(error::ErrorKind::Bsn));
  const std::string text(failed.error().text());
  // rfind from position 0 matches only at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind("decoded value 7 exceeds BSN range maximum 5; ", 0), 0u) << text;
  // The two spans count from different places. The field's bits 11..14 count from the start of the
  // record, after an 11-bit header; the payload's bits 0..3 count from the start of the body.
  const std::string tail = fmt::format(
      "; field Battlenet::Client::Toon::Welcome.m_depotRegion, bits 11..14; native route slot=15 command=10, root "
      "Battlenet::Client::Toon::Welcome (#{}), payload bits 0..3",
      *variant.incoming_type(15, 10));
  // The min keeps the start position from wrapping below zero when the text is shorter than the
  // tail, so a short text fails as a plain mismatch.
  EXPECT_EQ(text.substr(text.size() - std::min(text.size(), tail.size())), tail) << text;
}

TEST_F(StartupRecords, ToonListsRoundTrip) {
  // The last entry has a name of 25 characters, the longest that passes, and the largest u32 as
  // its realm.
  std::vector<model::ToonDisplay> displays = {{"ab", 1}, {"Zeratul", 2}, {std::string(25, 'Z'), 4294967295u}};
  auto message = decode(records::toon_list(protocol_, displays));
  ASSERT_TRUE(message) << message.error().message();
  const auto* list = model::incoming_if<IncomingKind::ToonList>(*message);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->displays, displays);

  // Fifty displays are the limit; the same entry repeated 51 times fails below, so the number of
  // entries alone decides.
  const std::vector<model::ToonDisplay> fifty(50, model::ToonDisplay{"Tassadar", 1});
  auto full = decode(records::toon_list(protocol_, fifty));
  ASSERT_TRUE(full) << full.error().message();
  EXPECT_EQ(model::incoming_if<IncomingKind::ToonList>(*full)->displays.size(), 50u);

  EXPECT_EQ(outcome(records::toon_list(protocol_, std::vector<model::ToonDisplay>(51, {"Tassadar", 1}))),
            "error: native ToonList contains too many displays");
  // 26 characters fail although they are only 26 bytes.
  EXPECT_EQ(outcome(records::toon_list(protocol_, {{std::string(26, 'a'), 1}})),
            "error: generated native string has too many characters");
}

TEST_F(StartupRecords, ToonSelectedRoundTripsWithTheProgramAsACode) {
  // The handle lists the region before the program. Its id is the largest u64, so a decoder that
  // narrowed it would fail the comparison.
  const model::ToonSelected selected{"Artanis", 2, model::ToonHandle{1, 0x5332, 3, 0xFFFFFFFFFFFFFFFFull}};
  auto message = decode(records::toon_selected(protocol_, selected));
  ASSERT_TRUE(message) << message.error().message();
  const auto* got = model::incoming_if<IncomingKind::ToonSelected>(*message);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(*got, selected);
}

TEST_F(StartupRecords, ToonSelectedFieldsOutOfRange) {
  // Handle fields as wide integers so that out-of-range values can be sent.
  const auto variant = native_test::protocol_with(
      "type Battlenet::Toon::Handle = struct { m_programId: int(40, -1, 1099511627774), "
      "m_region: int(40, -1, 1099511627774), m_realm: int(40, -1, 1099511627774), m_id: u64 }\n"
      "type Battlenet::Client::Toon::ToonSelected = struct { m_recordAddress: Battlenet::Profile::RecordAddress, "
      "m_toonHandle: Battlenet::Toon::Handle, m_realm: int(40, -1, 1099511627774), m_lastLogon: u64, "
      "m_name: string(5, 2, 25) }\n",
      {"Battlenet::Toon::Handle", "Battlenet::Client::Toon::ToonSelected"});
  // The handle and the record each have a realm of their own, with separate checks, hence the two
  // columns. Int128 holds the negative values and those above u32 alike.
  struct Case {
    const char* what;
    error::Int128 program, region, handle_realm, realm;
    std::string expected;
  };
  // The first case sits on the largest accepted values, and the others step just outside: 255
  // passes as a region and 256 fails. When program and region are both bad, the program is
  // reported. A realm of -1 gives the u64 message in the handle but the u32 message in the record.
  const std::vector<Case> cases = {
      {"all in range", 4294967295LL, 255, 4294967295LL, 4294967295LL, ""},
      {"program 2^32", 4294967296LL, 1, 1, 1, "selected toon program id is outside u32"},
      {"region 256", 1, 256, 1, 1, "selected toon region is outside u8"},
      {"handle realm 2^32", 1, 1, 4294967296LL, 1, "selected toon realm is outside u32"},
      {"negative handle realm", 1, 1, -1, 1, "selected toon handle field is outside u64"},
      {"program before region", 4294967296LL, 256, 1, 1, "selected toon program id is outside u32"},
      {"record realm 2^32", 1, 1, 1, 4294967296LL, "selected toon realm is outside u32"},
      {"negative record realm", 1, 1, 1, -1, "selected toon realm is outside u32"},
  };
  // The type depends only on the variant, so it is looked up once, by slot 15 and command 6, for
  // all cases.
  const auto handle_type = *records::type_at(variant, 15, 6, {"m_toonHandle"});
  for (const Case& c : cases) {
    // Both field lists are moved away when the values are built, so each case fills new ones.
    native::protocol::FieldList handle;
    handle.emplace_back("m_programId", BsnValue::integer(c.program));
    handle.emplace_back("m_region", BsnValue::integer(c.region));
    handle.emplace_back("m_realm", BsnValue::integer(c.handle_realm));
    handle.emplace_back("m_id", BsnValue::integer(9));
    native::protocol::FieldList fields;
    fields.emplace_back("m_toonHandle", *peers::struct_with(variant, handle_type, std::move(handle)));
    fields.emplace_back("m_realm", BsnValue::integer(c.realm));
    fields.emplace_back("m_name", BsnValue::string("Fenix"));
    auto message = native_test::decode_record(variant, *records::record(variant, 15, 6, std::move(fields)));
    // An empty expected text marks the case that must decode.
    if (c.expected.empty()) {
      ASSERT_TRUE(message) << c.what << ": " << message.error().message();
      const auto* got = model::incoming_if<IncomingKind::ToonSelected>(*message);
      EXPECT_EQ(got->handle, (model::ToonHandle{255, 4294967295u, 4294967295u, 9})) << c.what;
      EXPECT_EQ(got->realm, 4294967295u);
    } else {
      ASSERT_FALSE(message) << c.what;
      const std::string text(message.error().text());
      // The route context follows the first semicolon, so only the decoder's own message is
      // compared.
      EXPECT_EQ(text.substr(0, text.find(';')), c.expected) << c.what;
    }
  }
}

TEST_F(StartupRecords, CacheItemsRoundTripUpToFortyNine) {
  model::CacheStreamItems items;
  for (int i = 0; i < 49; ++i) {
    model::CacheStreamItem item;
    // Covers both ends of the 32-bit range and values around zero: item 2 gets -5000, item 7 gets
    // 0 and item 8 gets 1000.
    item.publication_time = i == 0 ? INT32_MIN : i == 1 ? INT32_MAX : i * 1000 - 7000;
    for (std::size_t k = 0; k < item.content_handle.size(); ++k) {
      // The cast keeps the low eight bits, so item 7 starts at 280 - 256 = 24. Bytes differ within
      // a handle, so a shifted or reordered copy would show.
      item.content_handle[k] = static_cast<std::uint8_t>(i * 40 + k);
    }
    items.items.push_back(item);
  }
  items.offset = 49;
  items.total_items = 65535;
  items.token = 4294967295u;
  auto message = decode(records::cache_items(protocol_, items));
  ASSERT_TRUE(message) << message.error().message();
  EXPECT_EQ(*model::incoming_if<IncomingKind::CacheStreamItems>(*message), items);

  // A copy of the last item is itself a valid entry, so the fiftieth item fails only because of
  // the count.
  items.items.push_back(items.items.back());
  EXPECT_EQ(outcome(records::cache_items(protocol_, items)), "error: cache response contains too many items");
}

TEST_F(StartupRecords, ARecordCutShortWaitsForTheRest) {
  for (auto bytes : {*records::welcome(protocol_, {2, {3}, 1, "url", "path"}),
                     *records::current_season(protocol_, true, 2, 3, 4), *records::toon_list(protocol_, {{"ab", 1}})}) {
    // Cuts start at two bytes, enough to hold an 11-bit route header like the one in the Welcome
    // test above. Every shorter prefix must fail as IncompleteFrame and not as a malformed record,
    // since that kind tells a reader to wait for more bytes.
    for (std::size_t cut = 2; cut < bytes.size(); ++cut) {
      auto partial = native_test::decode_record(protocol_, Bytes(bytes.begin(), bytes.begin() + cut));
      ASSERT_FALSE(partial) << cut;
      EXPECT_TRUE(partial.error().is(error::ErrorKind::IncompleteFrame)) << cut << ": " << partial.error().message();
    }
    // The uncut record must decode, which shows that the failures above came from the cut alone.
    EXPECT_TRUE(native_test::decode_record(protocol_, bytes));
  }
}

}  // namespace
