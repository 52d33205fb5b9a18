/*
 * Prepares what the request builders and the incoming decoder share: type ids resolved from the
 * metadata, and the framing of an outgoing record. make() turns the names in the two tables into
 * ids, one set keyed by route and the other stored in named fields, and then derives the route
 * schema from them. Outgoing records start with write_route_header(); encode_request() adds a body
 * that is a single schema value. For an incoming record, incoming_type() tells which type its
 * route carries. After make() these methods only read the stored state.
 */
#include "error/try.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

#include <array>

#include "bsn/codec.hpp"
#include "native/decode/route_schema.hpp"

namespace native::protocol {

namespace {

namespace routes = stream::routes;

// These are the types received on each route. A route can carry another type when sending: kProof
// brings in a ProofRequest here, while proof_response() sends a ProofResponse on the same route. A
// new row also needs its type in the metadata, because make() resolves the whole table.
constexpr std::array<RouteRow, 40> kRoutes = {{
    {routes::kLogonResponse, "Battlenet::Client::Authentication::LogonResponse3"},
    {routes::kConfiguration, "Battlenet::Client::Authentication::Configuration"},
    {routes::kProof, "Battlenet::Client::Authentication::ProofRequest"},
    {routes::kResume, "Battlenet::Client::Authentication::ResumeResponse"},
    {routes::kBoom, "Battlenet::Client::Connection::Boom"},
    {routes::kServerVersion, "Battlenet::Client::Connection::ServerVersion"},
    {routes::kRegulatorUpdate, "Battlenet::Client::Connection::RegulatorUpdate"},
    {routes::kMessageFrame, "Battlenet::Client::Connection::MessageFrame"},
    {routes::kGameSiteInfo, "Battlenet::Client::Connection::GameSiteInfo"},
    {routes::kFriendToons, "Battlenet::Client::Friends::ToonsOfFriendsNotify"},
    {routes::kFriendsList, "Battlenet::Client::Friends::FriendsListNotify5"},
    {routes::kAccountBlocks, "Battlenet::Client::Friends::AccountBlockAddedNotify"},
    {routes::kToonBlocks, "Battlenet::Client::Friends::ToonBlockNotify"},
    {routes::kPresenceUpdate, "Battlenet::Client::Presence::UpdateNotify"},
    {routes::kPresenceFields, "Battlenet::Client::Presence::FieldSpecAnnounce"},
    {routes::kStatisticsUpdate, "Battlenet::Client::Presence::StatisticsUpdate"},
    {routes::kTemporaryPresence, "Battlenet::Client::Presence::TemporaryPresenceResponse"},
    {routes::kMembership, "Battlenet::Client::Chat::MembershipChangeNotify"},
    {routes::kChatMessage, "Battlenet::Client::Chat::MessageRecv"},
    {routes::kWhisper, "Battlenet::Client::Chat::WhisperRecv"},
    {routes::kWhisperEcho, "Battlenet::Client::Chat::WhisperEchoRecv"},
    {routes::kChannelList, "Battlenet::Client::Chat::ChannelListResponse"},
    {routes::kConferenceDescriptions, "Battlenet::Client::Chat::ConferenceDescriptions"},
    {routes::kJoinAnswer, "Battlenet::Client::Chat::JoinNotify2"},
    {routes::kCacheItems, "Battlenet::Client::Cache::GetStreamItemsResponse"},
    {routes::kCurrentSeason, "Battlenet::Client::S2Master::CurrentSeasonResponse"},
    {routes::kClubSettings, "Battlenet::Client::Club::ClubSettings"},
    {routes::kMemberClanTags, "Battlenet::Client::Club::GetMemberClanTagsResponse"},
    {routes::kToonClubs, "Battlenet::Client::Club::GetToonClubsResponse"},
    {routes::kClubSearch, "Battlenet::Client::Club::SearchClubsResponse"},
    {routes::kClubInvite, "Battlenet::Client::Club::InviteAction"},
    {routes::kClubInfo, "Battlenet::Client::Club::GetClubInfoResponse"},
    {routes::kProfileRead, "Battlenet::Client::Profile::ReadResponse"},
    {routes::kAddressQuery, "Battlenet::Client::Profile::AddressQueryResponse"},
    {routes::kResolveToonName, "Battlenet::Client::Profile::ResolveToonNameToHandleResponse"},
    {routes::kSettingsAvailable, "Battlenet::Client::Profile::SettingsAvailable"},
    {routes::kToonList, "Battlenet::Client::Toon::ToonList"},
    {routes::kToonSelected, "Battlenet::Client::Toon::ToonSelected"},
    {routes::kWelcome, "Battlenet::Client::Toon::Welcome"},
    {routes::kInitialNotifiesComplete, "Battlenet::Client::Toon::InitialNotifiesComplete"},
}};

// The order is fixed by the pointer list in make(), which is matched to it by position. Not all
// entries are whole requests: FullName and RecordAddress, for example, are parts that builders
// encode or nest on their own.
constexpr std::array<std::string_view, 19> kRequestTypes = {
    "Battlenet::Client::Authentication::ResumeRequest",
    "Battlenet::Client::Authentication::LogonRequest3",
    "Battlenet::Client::Authentication::SingleSignOnRequest3",
    "Battlenet::Client::Authentication::ProofResponse",
    "Battlenet::Client::Connection::EnableEncryption",
    "Battlenet::Client::Connection::Ping",
    "Battlenet::Client::Connection::MessageFrame",
    "Battlenet::Client::Authentication::LogonResponse3",
    "Battlenet::Client::Chat::ChannelListRequest",
    "Battlenet::Client::Chat::EnumConferenceDescriptions",
    "Battlenet::Client::Friends::ToonsOfFriendsRequest",
    "Battlenet::Client::Profile::AddressQueryRequest",
    "Battlenet::Client::Profile::ResolveToonNameToHandleRequest",
    "Battlenet::Client::Presence::StatisticsSubscribe",
    "Battlenet::Client::Presence::TemporaryPresenceRequest",
    "Battlenet::Toon::FullName",
    "Battlenet::Profile::RecordAddress",
    "Battlenet::Profile::ProfileDataResponse",
    "Battlenet::Token",
};

// Puts the slot in the high byte and the command in the low byte, so two different routes cannot
// share a key: slot 1 with command 2 gives 0x0102, or 258, and slot 2 with command 1 gives 513.
std::uint16_t route_key(std::uint8_t slot, std::uint8_t command) {
  return static_cast<std::uint16_t>((slot << 8) | command);
}

}  // namespace

// Both spans refer to constants with static storage, so callers may keep them.
std::span<const RouteRow> incoming_route_table() { return kRoutes; }
std::span<const std::string_view> request_type_names() { return kRequestTypes; }

// Resolves every name up front, so a schema without one of the expected types fails here and not
// at the first message that needs it. On an error the half-filled object is dropped and the caller
// gets the error alone.
error::Result<Zo2NativeProtocol> Zo2NativeProtocol::make(metadata::ProtocolMetadata metadata) {
  Zo2NativeProtocol protocol(std::move(metadata));
  for (const RouteRow& row : kRoutes) {
    auto id = TRY(protocol.metadata_.unique_type_id(row.type_name));
    // Stored under the same key that incoming_type() builds for its search.
    protocol.incoming_[route_key(row.slot, row.command)] = id;
  }
  // Entry i receives the id of kRequestTypes[i]. A new type has to be added at the same position
  // in both lists.
  std::uint32_t* const targets[] = {
      &protocol.types_.resume_request,
      &protocol.types_.logon_request3,
      &protocol.types_.single_sign_on_request3,
      &protocol.types_.proof_response,
      &protocol.types_.enable_encryption,
      &protocol.types_.ping,
      &protocol.types_.message_frame,
      &protocol.types_.logon_response3,
      &protocol.types_.channel_list_request,
      &protocol.types_.enum_conference_descriptions,
      &protocol.types_.toons_of_friends_request,
      &protocol.types_.address_query_request,
      &protocol.types_.resolve_toon_name_request,
      &protocol.types_.statistics_subscribe,
      &protocol.types_.temporary_presence_request,
      &protocol.types_.toon_full_name,
      &protocol.types_.record_address,
      &protocol.types_.profile_data_response,
      &protocol.types_.token,
  };
  // Compares the lengths alone. Two swapped entries would still compile and leave each field with
  // the other's type id.
  static_assert(std::size(targets) == kRequestTypes.size());
  for (std::size_t i = 0; i < kRequestTypes.size(); ++i) {
    auto id = TRY(protocol.metadata_.unique_type_id(kRequestTypes[i]));
    *targets[i] = id;
  }
  // Must stay last: resolve() is handed the protocol itself, so the ids it may look up have to be
  // in place. The shared pointer lets copies of the protocol use one schema, which is const.
  protocol.routes_ = std::make_shared<const decode::RouteSchema>(decode::RouteSchema::resolve(protocol));
  return protocol;
}

// The header takes 11 bits: 6 for the command, a single 1 bit and 4 for the slot, so a command
// goes up to 63 and a slot up to 15. It is not aligned; the returned writer stands at bit 11 and
// the body continues from there.
error::Result<bsn::BitWriter> Zo2NativeProtocol::write_route_header(std::uint8_t command, std::uint8_t slot) const {
  bsn::BitWriter writer;
  TRY(writer.write(command, 6));
  TRY(writer.write(1, 1));
  TRY(writer.write(slot, 4));
  return writer;
}

// Encodes the body straight after the header and aligns only at the end. A body of 5 bits makes 16
// bits and thus 2 bytes, while one of 6 bits makes 17 and needs 3.
error::Result<std::vector<std::uint8_t>> Zo2NativeProtocol::encode_request(std::uint8_t command, std::uint8_t slot,
                                                                           std::uint32_t type_id,
                                                                           const bsn::BsnValue& value) const {
  auto writer = TRY(write_route_header(command, slot));
  TRY(bsn::BsnCodec::encode_into(metadata_, writer, type_id, value));
  writer.align();
  return std::move(writer).take_bytes();
}

// A route outside the table is reported as its own kind of error, with slot and command.
// decode_incoming_from() passes it on as it is, before anything is read from the record's body.
error::Result<std::uint32_t> Zo2NativeProtocol::incoming_type(std::uint8_t slot, std::uint8_t command) const {
  const auto it = incoming_.find(route_key(slot, command));
  if (it == incoming_.end()) return error::fail(error::Error::unsupported_route(slot, command));
  return it->second;
}

}  // namespace native::protocol
