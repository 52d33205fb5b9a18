#pragma once

// Everyone in the local service's world as the chat server's records name
// them, by one index, a resident: the people first (people()), then the
// crowd beyond them, members with generated names listed in every channel;
// and whom each channel holds before anyone comes or goes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chat_records.hpp"
#include "native/model/incoming_message.hpp"
#include "people.hpp"
#include "server_world.hpp"
#include "social_records.hpp"

namespace local_service {

inline constexpr std::uint32_t kProgram = 0x5332;

// A resident as the records name them; the crowd has no profile.
struct Who {
  std::string name;
  std::uint32_t handle;
  std::uint32_t presence;
  std::uint32_t account;
  std::optional<std::uint64_t> profile;
};
Who who_is(std::size_t who);
// The same as who_is(who).presence, without making the name.
std::uint32_t presence_id(std::size_t who);

// The character each resident plays, by name and by handle (the id is the
// presence's: one character each).
native::model::ToonFullName toon(const Who& w);
native::model::ToonHandle toon_handle(const Who& w);
// Their presence in that state.
peers::PresenceFacts facts(const Who& w, State state);
// The presence the crowd's member `i` starts in: most available, some away
// or in a game.
State crowd_state(std::size_t i);
// Listed in a channel.
peers::records::MembershipEntry entry_of(std::size_t who);
// What someone answers a whisper with: their own words; the crowd's are a
// regular's.
std::span<const std::string_view> answers_of(std::size_t who);

// Whom a channel holds before anyone comes or goes: for a public channel
// the program offers, those at home there; for a group or a private
// channel, a few of the named members and regulars, the same ones every
// time for the same id or name; none for any other public channel.
std::optional<std::vector<std::size_t>> first_members(const peers::ChannelKey& key);

}  // namespace local_service
