/*
 * Turns a record's slot and command into a decoded message. decode_incoming bundles the protocol,
 * reader and type id into one RouteInput, looks the route up in a constant table through
 * decoder_for, and calls the decoder found or, on null, decode_generic. Either path advances the
 * caller's own reader, which is held by reference, and hands back its result or error as it
 * stands.
 */
#include "error/try.hpp"
#include "native/decode/dispatch.hpp"

#include <array>

#include "bsn/codec.hpp"
#include "native/decode/route_decoders.hpp"

namespace native::decode {

namespace {

namespace routes = stream::routes;

// Sorted by slot, then command.
constexpr std::array<DispatchRow, 30> kDispatch = {{
    {routes::kMessageFrame, route_message_frame},
    {routes::kGameSiteInfo, route_game_site_info},
    {routes::kFriendToons, route_friend_toons},
    {routes::kFriendsList, route_friends},
    {routes::kAccountBlocks, route_account_blocks},
    {routes::kToonBlocks, route_toon_blocks},
    {routes::kPresenceUpdate, route_presence_update},
    {routes::kPresenceFields, route_presence_announce},
    {routes::kMembership, route_membership},
    {routes::kChatMessage, route_chat_message},
    {routes::kWhisper, route_whisper},
    {routes::kChannelList, route_channel_list},
    {routes::kConferenceDescriptions, route_conference_descriptions},
    {routes::kJoinAnswer, route_chat_join},
    {routes::kWhisperEcho, route_whisper_echo},
    {routes::kCurrentSeason, route_current_season},
    {routes::kCacheItems, route_cache_items},
    {routes::kToonClubs, route_toon_clubs},
    {routes::kClubSearch, route_club_search},
    {routes::kMemberClanTags, route_member_clan_tag},
    {routes::kClubInvite, route_club_invite},
    {routes::kClubInfo, route_club_info},
    {routes::kClubSettings, route_club_settings},
    {routes::kProfileRead, route_profile_read},
    {routes::kAddressQuery, route_profile_address_query},
    {routes::kResolveToonName, route_toon_name_resolved},
    {routes::kSettingsAvailable, route_settings_available},
    {routes::kToonList, route_toon_list},
    {routes::kToonSelected, route_toon_selected},
    {routes::kWelcome, route_toon_welcome},
}};

}  // namespace

// The span views a compile-time constant, so it stays valid for the life of the program.
std::span<const DispatchRow> dispatch_table() { return kDispatch; }

// A linear scan, so the lookup does not rely on the rows being sorted; if two rows named the same
// route, the first would win.
RouteDecoder decoder_for(std::uint8_t slot, std::uint8_t command) {
  for (const DispatchRow& row : kDispatch) {
    if (row.slot == slot && row.command == command) return row.decoder;
  }
  return nullptr;
}

// The type id alone selects the schema type here, and the decoded value is moved into the message
// without any field being interpreted.
error::Result<model::IncomingMessage> decode_generic(const RouteInput& input) {
  auto value = TRY(bsn::BsnCodec::decode_from(input.protocol.metadata(), input.reader, input.type_id));
  return model::make_incoming<model::IncomingKind::Reflected>(model::Reflected{std::move(value)});
}

error::Result<model::IncomingMessage> decode_incoming(std::uint8_t slot, std::uint8_t command, bsn::BitReader& reader,
                                                      const protocol::Zo2NativeProtocol& protocol,
                                                      std::uint32_t type_id) {
  // Holds references to the caller's protocol and reader, so it must not be kept beyond this call.
  const RouteInput input{protocol, reader, type_id};
  // A route's own decoder has the final say: if it fails, its error is returned and the generic
  // path is not tried.
  if (const RouteDecoder decoder = decoder_for(slot, command)) return decoder(input);
  return decode_generic(input);
}

}  // namespace native::decode
