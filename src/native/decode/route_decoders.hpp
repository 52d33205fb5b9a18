#pragma once

// The decoder of every route that has one, as the dispatch table names it.
// Each reads one record body and wraps its record in the route's
// IncomingMessage kind. Network thread only.
//
// The chat, friends and club routes wrap the decoders of chat_decoders.hpp,
// friend_decoders.hpp and club_decoders.hpp.

#include "error/error.hpp"
#include "native/decode/dispatch.hpp"
#include "native/model/incoming_message.hpp"

namespace native::decode {

using RouteResult = error::Result<model::IncomingMessage>;

// Connection (slot 1).
RouteResult route_message_frame(const RouteInput& input);   // (1, 13) MessageFrame
RouteResult route_game_site_info(const RouteInput& input);  // (1, 14) StartupSummary "game-site-info"

// Friends (slot 3).
RouteResult route_friend_toons(const RouteInput& input);    // (3, 6) FriendToons
RouteResult route_friends(const RouteInput& input);         // (3, 30) Friends
RouteResult route_account_blocks(const RouteInput& input);  // (3, 31) AccountBlocks
RouteResult route_toon_blocks(const RouteInput& input);     // (3, 33) StartupSummary "toon-blocks"

// Presence (slot 4).
RouteResult route_presence_update(const RouteInput& input);    // (4, 0) PresenceUpdate
RouteResult route_presence_announce(const RouteInput& input);  // (4, 1) PresenceFields

// Chat (slot 5).
RouteResult route_membership(const RouteInput& input);               // (5, 1) ChatMembership
RouteResult route_chat_message(const RouteInput& input);             // (5, 11) ChatMessage
RouteResult route_whisper(const RouteInput& input);                  // (5, 19) ChatWhisper
RouteResult route_channel_list(const RouteInput& input);             // (5, 22) ChannelList
RouteResult route_conference_descriptions(const RouteInput& input);  // (5, 26) ConferenceDescriptions
RouteResult route_chat_join(const RouteInput& input);                // (5, 27) ChatJoin
RouteResult route_whisper_echo(const RouteInput& input);             // (5, 30) ChatWhisperEcho

// Season (slot 10) and cache (slot 11).
RouteResult route_current_season(const RouteInput& input);  // (10, 27) StartupSummary "current-season[-error]"
RouteResult route_cache_items(const RouteInput& input);     // (11, 9) CacheStreamItems

// Clubs (slot 13).
RouteResult route_toon_clubs(const RouteInput& input);       // (13, 46) ClubSummaries
RouteResult route_club_search(const RouteInput& input);      // (13, 51) ClubSearch
RouteResult route_member_clan_tag(const RouteInput& input);  // (13, 53) MemberClanTag
RouteResult route_club_invite(const RouteInput& input);      // (13, 54) ClubInviteAction
RouteResult route_club_info(const RouteInput& input);        // (13, 55) ClubInfo
RouteResult route_club_settings(const RouteInput& input);    // (13, 57) StartupSummary "club-settings"

// Profile (slot 14).
RouteResult route_profile_read(const RouteInput& input);           // (14, 0) ProfileRead
RouteResult route_profile_address_query(const RouteInput& input);  // (14, 1) ProfileAddressQuery
RouteResult route_toon_name_resolved(const RouteInput& input);     // (14, 3) ToonNameResolved
RouteResult route_settings_available(const RouteInput& input);     // (14, 4) StartupSummary "profile-settings"

// Toon (slot 15).
RouteResult route_toon_list(const RouteInput& input);      // (15, 0) ToonList
RouteResult route_toon_selected(const RouteInput& input);  // (15, 6) ToonSelected
RouteResult route_toon_welcome(const RouteInput& input);   // (15, 10) StartupSummary "toon-welcome"

}  // namespace native::decode
