#pragma once

// What the fake chat server knows and answers from: the account's toons,
// the channels and their members, the whisperer, friends' toons, clubs and
// the other content of its records. A test takes the defaults and changes
// the fields it cares about.

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "chat_records.hpp"
#include "club_records.hpp"
#include "friend_records.hpp"
#include "native/model/incoming_message.hpp"

namespace peers {

// A channel as the client names it when it joins: a public channel by its
// number, a club by its id, a private channel by its name.
struct ChannelKey {
  enum class Kind : std::uint8_t { Public, Club, Private };
  Kind kind = Kind::Public;
  std::uint16_t number = 0;   // Public
  std::uint32_t club_id = 0;  // Club
  std::string name;           // Private
  static ChannelKey public_channel(std::uint16_t number) { return {Kind::Public, number, 0, {}}; }
  static ChannelKey club(std::uint32_t id) { return {Kind::Club, 0, id, {}}; }
  static ChannelKey private_channel(std::string name) { return {Kind::Private, 0, 0, std::move(name)}; }
  friend auto operator<=>(const ChannelKey&, const ChannelKey&) = default;
};

// Who a channel lists when the client joins it, where the world says;
// called on the thread of the client that joins.
using ChannelMembers = std::function<std::optional<std::vector<records::MembershipEntry>>(const ChannelKey&)>;

struct ServerWorld {
  std::vector<native::model::ToonDisplay> toons = {{"Raynor", 1}, {"Tychus", 2}};
  native::model::ToonHandle selected_handle{1, 0x5332, 1, 77};
  native::model::CacheStreamItems cache_items;  // token set from the request
  // Public channel numbers, sent in two pages.
  std::vector<std::uint32_t> conference_ids = {1033, 1034, 1035};
  native::model::ChannelList channels{{{1, 0, 1033}, {1, 1, 1034}}};
  // The local user's member handle in every channel it joins, and the
  // others listed after it, on a second page.
  std::uint32_t local_member = 100;
  std::uint32_t local_presence = 7;
  std::vector<records::MembershipEntry> members;
  // The members of particular channels; a channel it gives none for (or
  // every channel, when it is empty) lists `members`.
  ChannelMembers channel_members;
  native::model::PresenceFields presence_fields;
  native::model::PresenceUpdate presence_update;
  // Who whispers back, and who the echo names when the client whispered a
  // presence, account or handle that `presence_toons` does not name.
  native::model::ToonFullName whisperer{1, 0x5332, 1, "Kerrigan"};
  // What the whisperer says back to a whisper; none: the whisper's own text.
  std::optional<std::string> whisper_reply;
  // Whether a whisper is answered at once: by the toon it reached, else by
  // the whisperer. A world whose people answer for themselves, in their own
  // time, turns it off.
  bool whisperer_answers = true;
  // Whose toon a whisper to each presence id reaches: the copy names it and,
  // while `whisperer_answers`, it answers in the whisperer's place.
  std::map<std::uint32_t, native::model::ToonFullName> presence_toons;
  std::vector<native::model::FriendToon> friend_toons;  // answered by account
  // Characters the server finds by name; any other name resolves to
  // `resolved_handle`, or is not found (result 1) when that is empty.
  std::map<native::model::ToonFullName, native::model::ToonHandle> toon_handles;
  std::optional<native::model::ToonHandle> resolved_handle = native::model::ToonHandle{2, 0x5332, 1, 42};
  // Whether a temporary presence request is answered with `presence_update`
  // after its result; a world that announces everyone's character with
  // their presence answers with the result alone.
  bool temporary_presence_update = true;
  std::vector<std::uint8_t> profile_block = {0xDE, 0xAD, 0xBE, 0xEF};
  // Blocks of particular profiles, by profile id; the others read as
  // profile_block.
  std::map<std::uint64_t, std::vector<std::uint8_t>> profile_blocks;
  std::vector<records::ClubEntry> toon_clubs;
  // Clubs found by name (a search matches a part of the name) and
  // described by id.
  std::vector<native::model::ClubSummary> known_clubs;
  // Unprompted records.
  std::vector<records::FriendRecord> friends;
  std::vector<records::BlockRecord> blocked;
  native::model::MemberClanTag clan_tag{0, 0, 7, "XEL"};
  native::model::ClubInviteAction invitation{9, 0x5332};
};

// The defaults, with every list filled.
ServerWorld default_world();

}  // namespace peers
