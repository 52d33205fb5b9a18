#pragma once

// Every route of the chat server protocol this client speaks, named once:
// the service slot and command of each record, in both directions. The
// route table, the dispatcher, the request builders and the traces all
// name routes from here.

#include <cstdint>

namespace native::stream {

struct Route {
  std::uint8_t slot;
  std::uint8_t command;
  friend bool operator==(const Route&, const Route&) = default;
};

namespace routes {

// Authentication (slot 0).
inline constexpr Route kLogonResponse{0, 0};
inline constexpr Route kResume{0, 1};  // the request, and its answer
inline constexpr Route kProof{0, 2};   // the server's request, and our answer
inline constexpr Route kConfiguration{0, 18};

// Connection (slot 1).
inline constexpr Route kBoom{1, 1};
inline constexpr Route kServerVersion{1, 3};
inline constexpr Route kEnableEncryption{1, 5};
inline constexpr Route kPing{1, 10};
inline constexpr Route kRegulatorUpdate{1, 11};
inline constexpr Route kMessageFrame{1, 13};
inline constexpr Route kGameSiteInfo{1, 14};

// Friends (slot 3).
inline constexpr Route kFriendToons{3, 6};  // the request, and the notification
inline constexpr Route kFriendsList{3, 30};
inline constexpr Route kAccountBlocks{3, 31};
inline constexpr Route kToonBlocks{3, 33};

// Presence (slot 4).
inline constexpr Route kPresenceUpdate{4, 0};
inline constexpr Route kPresenceFields{4, 1};
inline constexpr Route kStatisticsSubscribe{4, 2};
inline constexpr Route kStatisticsUpdate{4, 3};
inline constexpr Route kTemporaryPresence{4, 4};  // the request, and its answer

// Chat (slot 5).
inline constexpr Route kJoin{5, 0};
inline constexpr Route kMembership{5, 1};
inline constexpr Route kLeave{5, 2};
inline constexpr Route kChatMessage{5, 11};  // sent and received
inline constexpr Route kWhisper{5, 19};      // sent and received
inline constexpr Route kChannelListRequest{5, 21};
inline constexpr Route kChannelList{5, 22};
inline constexpr Route kEnumConferences{5, 25};
inline constexpr Route kConferenceDescriptions{5, 26};
inline constexpr Route kJoinAnswer{5, 27};
inline constexpr Route kWhisperEcho{5, 30};

// Season (slot 10) and cache (slot 11).
inline constexpr Route kCurrentSeason{10, 27};
inline constexpr Route kCacheItems{11, 9};  // the request, and its answer

// Clubs (slot 13).
inline constexpr Route kToonClubs{13, 46};  // the subscription, and its answer
// No schema type: skipped unread as a record of fixed length.
inline constexpr Route kUnmappedClub{13, 50};
inline constexpr Route kClubSearch{13, 51};
inline constexpr Route kMemberClanTags{13, 53};
inline constexpr Route kClubInvite{13, 54};  // the invitation, and our answer
inline constexpr Route kClubInfo{13, 55};
inline constexpr Route kClubSettings{13, 57};

// Profile (slot 14).
inline constexpr Route kProfileRead{14, 0};
inline constexpr Route kAddressQuery{14, 1};
inline constexpr Route kResolveToonName{14, 3};
inline constexpr Route kSettingsAvailable{14, 4};

// Toon (slot 15).
inline constexpr Route kToonList{15, 0};
inline constexpr Route kToonSelect{15, 5};
inline constexpr Route kToonSelected{15, 6};
inline constexpr Route kWelcome{15, 10};
inline constexpr Route kInitialNotifiesComplete{15, 14};

}  // namespace routes

}  // namespace native::stream
