// The generated metadata file: it parses, every name the client resolves is
// there exactly once, and the member paths the request builders and record
// decoders walk exist with the kinds they need.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bsn/codec.hpp"
#include "native/protocol/zo2_native_protocol.hpp"
#include "test_schema.hpp"

namespace {

using metadata::TypeKind;
using native::protocol::Zo2NativeProtocol;

// Checks the generated metadata against the names, routes and member paths that the client relies
// on. The first tests look types up by route, by name and by id. The parameterized test starts at
// a named type, carries a type id from step to step through the protocol's lookups, and compares
// the kind it ends on. Each test loads its own metadata, so no order between them matters.
TEST(GeneratedSchema, ParsesAndResolvesEveryRouteAndRequestType) {
  const auto metadata = native_test::generated_metadata();
  auto protocol = Zo2NativeProtocol::make(metadata);
  ASSERT_TRUE(protocol) << protocol.error().message();

  // Each row is resolved twice, by its type name and by its slot and command, and both must give
  // the same id. A route bound to some other existing type would pass the name lookup and fail
  // only at the comparison.
  for (const auto& row : native::protocol::incoming_route_table()) {
    auto expected = metadata.unique_type_id(row.type_name);
    ASSERT_TRUE(expected) << expected.error().message();
    auto got = protocol->incoming_type(row.slot, row.command);
    ASSERT_TRUE(got) << row.type_name;
    EXPECT_EQ(*got, *expected) << row.type_name;
  }
  for (std::string_view name : native::protocol::request_type_names()) {
    EXPECT_TRUE(metadata.unique_type_id(name)) << name;
  }
  // The loops above would pass on empty tables, so the sizes are pinned too. Adding or removing a
  // row means changing these numbers as well.
  EXPECT_EQ(native::protocol::incoming_route_table().size(), 40u);
  EXPECT_EQ(native::protocol::request_type_names().size(), 19u);
}

TEST(GeneratedSchema, EveryTypeReadsAsAShape) {
  const auto metadata = native_test::generated_metadata();
  // Type ids run from 0 to type_count() - 1 without gaps, so counting up reaches every type,
  // including those that no route or request names.
  for (std::uint32_t id = 0; id < metadata.type_count(); ++id) {
    auto shape = metadata.shape(id);
    EXPECT_TRUE(shape) << "type " << id << ": " << shape.error().message();
  }
}

// Names the club and friend code look up on their own.
TEST(GeneratedSchema, ResolvesTheTypesLookedUpOutsideTheTables) {
  const auto metadata = native_test::generated_metadata();
  for (std::string_view name : {
           "Battlenet::Client::Club::SearchClubsRequest",
           "Battlenet::Client::Club::SearchClubsRequest::Search::Name",
           "Battlenet::Client::Club::SearchClubs",
           "Battlenet::Client::Club::GetClubInfoRequest",
           "Battlenet::Friends::FriendContainer5::Character",
           "Battlenet::Friends::FriendContainer5::Account",
           "Battlenet::Friends::AccountBlockContainer",
       }) {
    EXPECT_TRUE(metadata.unique_type_id(name)) << name;
  }
}

// A member path from a named type: each step is a member name, "[]" for an
// array's element, or "?" for an optional's target. The last type must be
// of the given kind (after aliases).
struct MemberPath {
  std::string type;
  std::vector<std::string> steps;
  TypeKind kind;
};

// The fixture holds nothing but the parameter; the test body below runs once for each MemberPath
// of both suites.
class SchemaMemberPaths : public ::testing::TestWithParam<MemberPath> {};

TEST_P(SchemaMemberPaths, Resolve) {
  const auto protocol = native_test::generated_protocol();
  const auto& metadata = protocol.metadata();
  const MemberPath& path = GetParam();
  auto id = metadata.unique_type_id(path.type);
  ASSERT_TRUE(id) << id.error().message();
  // The id of the type reached so far. For ResumeRequest with RequestCommon, m_versions, [],
  // m_version it moves to the common part, the array, its element and last the integer.
  std::uint32_t t = *id;
  for (const std::string& step : path.steps) {
    // Starting from t only gives the Result a value to hold; each branch below replaces it or ends
    // the test.
    error::Result<std::uint32_t> next = t;
    if (step == "[]") {
      next = protocol.array_element(t);
    } else if (step == "?") {
      // The kind is read straight from the shape here, so an alias has to be resolved first or an
      // aliased optional would not show as Optional. The other two branches hand t to the protocol
      // as it is.
      auto resolved = protocol.resolve_alias(t);
      ASSERT_TRUE(resolved);
      auto shape = metadata.shape(*resolved);
      // One check covers both dereferences that follow: the shape must have been read, and it must
      // be an optional that has a target.
      ASSERT_TRUE(shape && shape->kind == TypeKind::Optional && shape->target) << step;
      next = *shape->target;
    } else {
      next = protocol.member_type(t, step);
    }
    ASSERT_TRUE(next) << path.type << " at " << step << ": " << next.error().message();
    t = *next;
  }
  // The last step may land on an alias, so it is resolved before its kind is compared. With no
  // steps at all, as for EnableEncryption, this checks the named type itself.
  auto resolved = protocol.resolve_alias(t);
  ASSERT_TRUE(resolved);
  auto shape = metadata.shape(*resolved);
  ASSERT_TRUE(shape);
  EXPECT_EQ(shape->kind, path.kind) << path.type;
}

const std::string kAuth = "Battlenet::Client::Authentication::";
const std::string kConn = "Battlenet::Client::Connection::";

// Alternatives such as success, failure and wait are written as plain steps, because member_type
// takes them by name just like struct fields. Both suites use the same fixture, so each needs a
// prefix of its own.
INSTANTIATE_TEST_SUITE_P(
    HandshakeTypes, SchemaMemberPaths,
    ::testing::Values(
        MemberPath{kAuth + "ResumeRequest", {"RequestCommon", "m_program"}, TypeKind::FourCc},
        MemberPath{kAuth + "ResumeRequest", {"RequestCommon", "m_versions", "[]", "m_version"}, TypeKind::Integer},
        MemberPath{kAuth + "ResumeRequest", {"m_account"}, TypeKind::ByteString},
        MemberPath{kAuth + "ResumeRequest", {"m_gameAccountName"}, TypeKind::ByteString},
        MemberPath{kAuth + "Configuration", {"m_useS3Depot"}, TypeKind::Bool},
        MemberPath{kAuth + "ProofRequest", {"m_request", "[]", "m_id"}, TypeKind::ByteString},
        MemberPath{kAuth + "ProofResponse", {"m_response", "[]", "m_data"}, TypeKind::ByteString},
        MemberPath{kAuth + "ResumeResponse",
                   {"m_result", "success", "ResponseSuccessCommon", "m_finalRequest", "[]", "m_data"},
                   TypeKind::ByteString},
        MemberPath{kAuth + "ResumeResponse", {"m_result", "failure", "m_result", "wait", "m_wait"}, TypeKind::Integer},
        MemberPath{kAuth + "LogonResponse3",
                   {"LogonResponse", "m_result", "success", "ResponseSuccessCommon", "m_pingTimeout"},
                   TypeKind::Integer},
        MemberPath{kAuth + "LogonResponse3", {"m_raf"}, TypeKind::Optional},
        MemberPath{kConn + "Boom", {"m_error"}, TypeKind::Integer},
        MemberPath{kConn + "EnableEncryption", {}, TypeKind::Struct}));

// A path stops at the container when the container is what matters: m_siteData without a following
// [] expects Array, and m_surname without a following ? expects Optional, although the ? before it
// has already opened m_fullName.
INSTANTIATE_TEST_SUITE_P(
    RecordTypes, SchemaMemberPaths,
    ::testing::Values(
        MemberPath{kConn + "Ping", {"m_timeData"}, TypeKind::Integer},
        MemberPath{kConn + "MessageFrame", {"m_headers", "[]", "m_data", "route", "m_name"}, TypeKind::FourCc},
        MemberPath{kConn + "MessageFrame", {"m_headers", "[]", "m_data", "route", "m_node"}, TypeKind::Optional},
        MemberPath{kConn + "MessageFrame", {"m_headers", "[]", "m_data", "stream", "m_more"}, TypeKind::Bool},
        MemberPath{kConn + "MessageFrame", {"m_payload"}, TypeKind::ByteString},
        MemberPath{kConn + "GameSiteInfo", {"m_siteData"}, TypeKind::Array},
        MemberPath{"Battlenet::Client::Presence::TemporaryPresenceRequest",
                   {"m_toonList", "[]", "m_programId"},
                   TypeKind::FourCc},
        MemberPath{"Battlenet::Client::Presence::StatisticsSubscribe", {"m_on"}, TypeKind::Bool},
        MemberPath{"Battlenet::Client::Chat::MembershipChangeNotify",
                   {"m_changes", "[]", "join", "m_memberStatus", "[]", "talker", "m_talker", "m_id"},
                   TypeKind::Integer},
        MemberPath{"Battlenet::Client::Chat::WhisperEchoRecv", {"Whisper"}, TypeKind::Struct},
        MemberPath{"Battlenet::Client::Toon::Welcome", {"m_realmMapList", "[]", "m_fromList", "[]"}, TypeKind::Integer},
        MemberPath{"Battlenet::Client::Toon::Welcome",
                   {"m_unlockablesFiles", "[]", "m_unlockDefinitionFileCacheHandle"},
                   TypeKind::Blob},
        MemberPath{"Battlenet::Client::Toon::ToonSelected", {"m_toonHandle", "m_id"}, TypeKind::Integer},
        MemberPath{
            "Battlenet::Client::Toon::ToonList", {"m_toonDisplays", "[]", "m_profile", "m_label"}, TypeKind::Integer},
        MemberPath{
            "Battlenet::Friends::FriendContainer5::Account", {"m_fullName", "?", "m_surname"}, TypeKind::Optional},
        MemberPath{"Battlenet::Friends::AccountBlockContainer", {"m_fullName", "?", "m_givenName"}, TypeKind::Optional},
        MemberPath{
            "Battlenet::Client::Profile::ResolveToonNameToHandleRequest", {"m_name", "m_programId"}, TypeKind::FourCc},
        MemberPath{"Battlenet::Client::Profile::ResolveToonNameToHandleResponse", {"m_handle"}, TypeKind::Optional},
        MemberPath{"Battlenet::Client::Profile::SettingsAvailable", {"m_address"}, TypeKind::Struct},
        MemberPath{"Battlenet::Profile::ProfileDataResponse", {"start", "m_numPackets"}, TypeKind::Integer},
        MemberPath{"Battlenet::Client::Club::SearchClubsRequest", {"m_search", "name", "m_locale"}, TypeKind::FourCc},
        MemberPath{"Battlenet::Client::Club::GetClubInfoRequest", {"m_clubs", "[]"}, TypeKind::Integer},
        MemberPath{
            "Battlenet::Client::Club::GetMemberClanTagsResponse", {"GetMemberClanTags", "m_token"}, TypeKind::Integer},
        MemberPath{"Battlenet::Client::Friends::ToonsOfFriendsRequest", {"ToonsOfFriendPacket"}, TypeKind::Struct}));

}  // namespace
