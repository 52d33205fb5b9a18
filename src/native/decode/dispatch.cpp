#include "error/try.hpp"
#include "native/decode/dispatch.hpp"

#include <array>

#include "bsn/codec.hpp"
#include "native/decode/route_decoders.hpp"

namespace native::decode {

namespace {

// Sorted by slot, then command.
constexpr std::array<DispatchRow, 30> kDispatch = {{
    {1, 13, route_message_frame},
    {1, 14, route_game_site_info},
    {3, 6, route_friend_toons},
    {3, 30, route_friends},
    {3, 31, route_account_blocks},
    {3, 33, route_toon_blocks},
    {4, 0, route_presence_update},
    {4, 1, route_presence_announce},
    {5, 1, route_membership},
    {5, 11, route_chat_message},
    {5, 19, route_whisper},
    {5, 22, route_channel_list},
    {5, 26, route_conference_descriptions},
    {5, 27, route_chat_join},
    {5, 30, route_whisper_echo},
    {10, 27, route_current_season},
    {11, 9, route_cache_items},
    {13, 46, route_toon_clubs},
    {13, 51, route_club_search},
    {13, 53, route_member_clan_tag},
    {13, 54, route_club_invite},
    {13, 55, route_club_info},
    {13, 57, route_club_settings},
    {14, 0, route_profile_read},
    {14, 1, route_profile_address_query},
    {14, 3, route_toon_name_resolved},
    {14, 4, route_settings_available},
    {15, 0, route_toon_list},
    {15, 6, route_toon_selected},
    {15, 10, route_toon_welcome},
}};

}  // namespace

std::span<const DispatchRow> dispatch_table() { return kDispatch; }

RouteDecoder decoder_for(std::uint8_t slot, std::uint8_t command) {
  for (const DispatchRow& row : kDispatch) {
    if (row.slot == slot && row.command == command) return row.decoder;
  }
  return nullptr;
}

error::Result<model::IncomingMessage> decode_generic(const RouteInput& input) {
  auto value = TRY(bsn::BsnCodec::decode_from(input.protocol.metadata(), input.reader, input.type_id));
  return model::make_incoming<model::IncomingKind::Reflected>(model::Reflected{std::move(value)});
}

error::Result<model::IncomingMessage> decode_incoming(std::uint8_t slot, std::uint8_t command,
                                                      bsn::BitReader& reader,
                                                      const protocol::Zo2NativeProtocol& protocol,
                                                      std::uint32_t type_id) {
  const RouteInput input{protocol, reader, type_id};
  if (const RouteDecoder decoder = decoder_for(slot, command)) return decoder(input);
  return decode_generic(input);
}

}  // namespace native::decode
