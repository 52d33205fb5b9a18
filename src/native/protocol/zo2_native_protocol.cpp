#include "error/try.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

#include <array>

#include "bsn/codec.hpp"

namespace native::protocol {

namespace {

constexpr std::array<RouteRow, 40> kRoutes = {{
    {0, 0, "Battlenet::Client::Authentication::LogonResponse3"},
    {0, 18, "Battlenet::Client::Authentication::Configuration"},
    {0, 2, "Battlenet::Client::Authentication::ProofRequest"},
    {0, 1, "Battlenet::Client::Authentication::ResumeResponse"},
    {1, 1, "Battlenet::Client::Connection::Boom"},
    {1, 3, "Battlenet::Client::Connection::ServerVersion"},
    {1, 11, "Battlenet::Client::Connection::RegulatorUpdate"},
    {1, 13, "Battlenet::Client::Connection::MessageFrame"},
    {1, 14, "Battlenet::Client::Connection::GameSiteInfo"},
    {3, 6, "Battlenet::Client::Friends::ToonsOfFriendsNotify"},
    {3, 30, "Battlenet::Client::Friends::FriendsListNotify5"},
    {3, 31, "Battlenet::Client::Friends::AccountBlockAddedNotify"},
    {3, 33, "Battlenet::Client::Friends::ToonBlockNotify"},
    {4, 0, "Battlenet::Client::Presence::UpdateNotify"},
    {4, 1, "Battlenet::Client::Presence::FieldSpecAnnounce"},
    {4, 3, "Battlenet::Client::Presence::StatisticsUpdate"},
    {4, 4, "Battlenet::Client::Presence::TemporaryPresenceResponse"},
    {5, 1, "Battlenet::Client::Chat::MembershipChangeNotify"},
    {5, 11, "Battlenet::Client::Chat::MessageRecv"},
    {5, 19, "Battlenet::Client::Chat::WhisperRecv"},
    {5, 30, "Battlenet::Client::Chat::WhisperEchoRecv"},
    {5, 22, "Battlenet::Client::Chat::ChannelListResponse"},
    {5, 26, "Battlenet::Client::Chat::ConferenceDescriptions"},
    {5, 27, "Battlenet::Client::Chat::JoinNotify2"},
    {11, 9, "Battlenet::Client::Cache::GetStreamItemsResponse"},
    {10, 27, "Battlenet::Client::S2Master::CurrentSeasonResponse"},
    {13, 57, "Battlenet::Client::Club::ClubSettings"},
    {13, 53, "Battlenet::Client::Club::GetMemberClanTagsResponse"},
    {13, 46, "Battlenet::Client::Club::GetToonClubsResponse"},
    {13, 51, "Battlenet::Client::Club::SearchClubsResponse"},
    {13, 54, "Battlenet::Client::Club::InviteAction"},
    {13, 55, "Battlenet::Client::Club::GetClubInfoResponse"},
    {14, 0, "Battlenet::Client::Profile::ReadResponse"},
    {14, 1, "Battlenet::Client::Profile::AddressQueryResponse"},
    {14, 3, "Battlenet::Client::Profile::ResolveToonNameToHandleResponse"},
    {14, 4, "Battlenet::Client::Profile::SettingsAvailable"},
    {15, 0, "Battlenet::Client::Toon::ToonList"},
    {15, 6, "Battlenet::Client::Toon::ToonSelected"},
    {15, 10, "Battlenet::Client::Toon::Welcome"},
    {15, 14, "Battlenet::Client::Toon::InitialNotifiesComplete"},
}};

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

std::uint16_t route_key(std::uint8_t slot, std::uint8_t command) {
  return static_cast<std::uint16_t>((slot << 8) | command);
}

}  // namespace

std::span<const RouteRow> incoming_route_table() { return kRoutes; }
std::span<const std::string_view> request_type_names() { return kRequestTypes; }

error::Result<Zo2NativeProtocol> Zo2NativeProtocol::make(metadata::ProtocolMetadata metadata) {
  Zo2NativeProtocol protocol(std::move(metadata));
  for (const RouteRow& row : kRoutes) {
    auto id = TRY(protocol.metadata_.unique_type_id(row.type_name));
    protocol.incoming_[route_key(row.slot, row.command)] = id;
  }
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
  static_assert(std::size(targets) == kRequestTypes.size());
  for (std::size_t i = 0; i < kRequestTypes.size(); ++i) {
    auto id = TRY(protocol.metadata_.unique_type_id(kRequestTypes[i]));
    *targets[i] = id;
  }
  return protocol;
}

error::Result<bsn::BitWriter> Zo2NativeProtocol::write_route_header(std::uint8_t command,
                                                                    std::uint8_t slot) const {
  bsn::BitWriter writer;
  TRY(writer.write(command, 6));
  TRY(writer.write(1, 1));
  TRY(writer.write(slot, 4));
  return writer;
}

error::Result<std::vector<std::uint8_t>> Zo2NativeProtocol::encode_request(
    std::uint8_t command, std::uint8_t slot, std::uint32_t type_id,
    const bsn::BsnValue& value) const {
  auto writer = TRY(write_route_header(command, slot));
  TRY(bsn::BsnCodec::encode_into(metadata_, writer, type_id, value));
  writer.align();
  return std::move(writer).take_bytes();
}

error::Result<std::uint32_t> Zo2NativeProtocol::incoming_type(std::uint8_t slot,
                                                              std::uint8_t command) const {
  const auto it = incoming_.find(route_key(slot, command));
  if (it == incoming_.end()) return error::fail(error::Error::unsupported_route(slot, command));
  return it->second;
}

}  // namespace native::protocol
