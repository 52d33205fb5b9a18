#include "error/try.hpp"
#include "simulation.hpp"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "chat_records.hpp"
#include "chat_session_script.hpp"
#include "club_records.hpp"
#include "friend_records.hpp"
#include "session_records.hpp"
#include "social_records.hpp"

namespace local_service {

namespace {

namespace model = native::model;
using peers::Bytes;
using Protocol = native::protocol::Zo2NativeProtocol;

constexpr std::uint32_t kProgram = 0x5332;

enum class State : std::uint8_t { Available, Away, InGame };

// Someone with a presence: account, profile (read for its portrait key) and
// the state the service starts them in.
struct Member {
  const char* name;
  std::uint32_t handle;  // in the channels; 0: a friend who is in none
  std::uint32_t presence;
  std::uint32_t account;
  std::uint64_t profile;
  std::uint32_t portrait;  // a key of the program's portrait catalogue
  State state;
};

constexpr Member kMembers[] = {
    {"Artanis", 201, 301, 5, 55, 0x78d9b94a, State::Available},
    {"Fenix", 202, 302, 6, 56, 0x000dd08f, State::InGame},
    {"Karax", 203, 303, 7, 57, 0x004306a7, State::Away},
    {"Vorazun", 204, 304, 8, 58, 0xff8284cf, State::Available},
    {"Alarak", 205, 305, 9, 59, 0xffa2099c, State::InGame},
    {"Selendis", 206, 306, 10, 60, 0x09f1c26b, State::Available},
    {"Rohana", 207, 307, 11, 61, 0xd31e5d84, State::Away},
    {"Talandar", 208, 308, 12, 62, 0x000dd08f, State::Available},
};

// Friends in no channel: online with a presence of their own.
constexpr Member kOutsiders[] = {
    {"Zeratul", 0, 320, 20, 70, 0xd31e5d84, State::InGame},
    {"Nova", 0, 321, 21, 71, 0xff8284cf, State::Away},
};

// Everyone with a presence: the members, then the outside friends.
constexpr std::size_t kPresences = std::size(kMembers) + std::size(kOutsiders);
const Member& with_presence(std::size_t i) {
  return i < std::size(kMembers) ? kMembers[i] : kOutsiders[i - std::size(kMembers)];
}

// The account's friends: display name and account; Tassadar has no
// presence and stays offline.
struct Friend {
  const char* display_name;
  std::uint32_t account;
  std::uint64_t profile;
};
constexpr Friend kFriends[] = {
    {"Artanis#1", 5, 55},   {"Fenix#2", 6, 56},  {"Karax#3", 7, 57},      {"Selendis#6", 10, 60},
    {"Zeratul#20", 20, 70}, {"Nova#21", 21, 71}, {"Tassadar#22", 22, 72},
};

peers::PresenceFacts facts(const Member& m, State state) {
  peers::PresenceFacts f;
  f.local = m.presence;
  f.account = m.account;
  f.profile = model::ProfileAddress{1, m.profile};
  f.away = state == State::Away;
  f.in_game = state == State::InGame;
  return f;
}

// The generated members: handles and presence ids clear of the named ones.
constexpr std::uint32_t kFirstExtraHandle = 1000;
constexpr std::uint32_t kFirstExtraPresence = 100000;

constexpr const char* kLines[] = {
    "gg",          "anyone up for a 2v2?",           "that was close", "glhf",
    "what a game", "who is streaming tonight?",      "nice micro",     "brb",
    "back",        "is the ladder reset this week?",
};

model::ToonFullName toon(const Member& m) { return {1, kProgram, 1, m.name}; }

// Wraps one record builder as a push.
template <class Build>
peers::PushBuild one(Build build) {
  return [build = std::move(build)](const Protocol& p, const peers::ServerWorld&) -> error::Result<std::vector<Bytes>> {
    auto record = TRY(build(p));
    return std::vector<Bytes>{std::move(record)};
  };
}

}  // namespace

peers::ServerWorld simulated_world(std::size_t extra_members) {
  peers::ServerWorld world = peers::default_world();
  world.toons = {{"Raynor", 1}};
  world.conference_ids = {1033, 1034, 1027, 1028, 1030, 1031, 1032, 1035, 1036, 1037};
  // Everyone listed in every channel the client joins.
  world.members.clear();
  for (const Member& m : kMembers) world.members.push_back(peers::member_join(m.handle, m.name, m.presence));
  world.presence_fields = peers::presence_field_set();
  for (std::size_t i = 0; i < kPresences; ++i) {
    const Member& m = with_presence(i);
    world.profile_blocks[m.profile] = peers::portrait_block(m.portrait);
  }
  world.friends.clear();
  for (const Friend& f : kFriends) {
    world.friends.push_back({model::FriendOperation::Add, peers::records::FriendRecord::Container::Account,
                             model::FriendAccount{f.account}, std::string(f.display_name), std::nullopt,
                             model::ProfileAddress{1, f.profile}, std::nullopt, std::nullopt});
  }
  constexpr const char* kUnits[] = {"Zealot", "Stalker", "Adept", "Oracle", "Marine", "Reaper",
                                    "Ghost",  "Raven",   "Roach", "Hydra",  "Viper",  "Baneling"};
  for (std::size_t i = 0; i < extra_members; ++i) {
    const auto number = static_cast<std::uint32_t>(i);
    world.members.push_back(peers::member_join(kFirstExtraHandle + number,
                                               fmt::format("{}{}", kUnits[i % std::size(kUnits)], 100 + i),
                                               kFirstExtraPresence + number));
  }
  return world;
}

Push Simulation::next_line() { return talk(static_cast<std::uint8_t>(pick(kChannelSlots)), pick(std::size(kMembers))); }

Push Simulation::toggle(std::uint8_t slot, std::size_t index) {
  const Member& m = kMembers[index];
  const bool back = !present_[slot][index];
  present_[slot][index] = back;
  const auto entry = back ? peers::member_join(m.handle, m.name, m.presence) : peers::member_leave(m.handle);
  return {slot, one([slot, entry](const Protocol& p) { return peers::records::membership(p, slot, true, {entry}); })};
}

Push Simulation::talk(std::uint8_t slot, std::size_t index) {
  // Only members in the channel talk there: a line from one who left
  // would name a stranger. When everyone has left, one comes back.
  std::size_t speaker = index;
  while (!present_[slot][speaker]) {
    speaker = (speaker + 1) % std::size(kMembers);
    if (speaker == index) return toggle(slot, index);
  }
  const Member& m = kMembers[speaker];
  const std::string text = kLines[pick(std::size(kLines))];
  return {slot, one([m, slot, text](const Protocol& p) {
            return peers::records::chat_message(p, model::ChatMessage{slot, m.handle, text});
          })};
}

Push Simulation::next_action() {
  const Member& m = kMembers[pick(std::size(kMembers))];
  const std::size_t index = static_cast<std::size_t>(&m - kMembers);
  const auto slot = static_cast<std::uint8_t>(pick(kChannelSlots));
  const std::uint64_t step = ++step_;
  switch (pick(10)) {
    case 0:  // leaves a channel, or comes back
      return toggle(slot, index);
    case 1:
    case 2:
    case 3:
    case 4: return talk(slot, index);
    case 5: {  // whispers
      const std::string text = fmt::format("psst, message {} from {}", step, m.name);
      return {std::nullopt, one([m, text](const Protocol& p) {
                return peers::records::whisper(p, {toon(m), text}, false);
              })};
    }
    case 6:
    case 7: {  // a member or an outside friend is available, away or in a game
      const Member& someone = with_presence(pick(kPresences));
      const auto update = peers::presence_update_of(facts(someone, static_cast<State>(pick(3))));
      return {std::nullopt, one([update](const Protocol& p) { return peers::records::presence_update(p, update); })};
    }
    case 8: {  // invites to a group not offered already
      std::vector<std::uint32_t> open;
      for (std::uint32_t club = 9; club <= 11; ++club) {
        if (!invited_.contains(club)) open.push_back(club);
      }
      if (open.empty()) return talk(slot, index);
      const std::uint32_t club = open[pick(static_cast<std::uint32_t>(open.size()))];
      invited_.insert(club);
      return {std::nullopt, one([club](const Protocol& p) {
                return peers::records::club_invite(p, model::ClubInviteAction{club, kProgram});
              })};
    }
    default: {  // the user's block list grows
      peers::records::BlockRecord block{static_cast<std::uint32_t>(1000 + index), std::string(m.name), std::nullopt, 1};
      return {std::nullopt,
              one([block](const Protocol& p) { return peers::records::account_blocks(p, {block}, true); })};
    }
  }
}

peers::PushBuild Simulation::friends_list() {
  return [](const Protocol& p, const peers::ServerWorld& world) -> error::Result<std::vector<Bytes>> {
    auto record = TRY(peers::records::friends_page(p, world.friends, true));
    return std::vector<Bytes>{std::move(record)};
  };
}

peers::PushBuild Simulation::presences() {
  return [](const Protocol& p, const peers::ServerWorld& world) -> error::Result<std::vector<Bytes>> {
    // The fields first: a client that has joined no channel yet has had
    // none announced.
    std::vector<Bytes> records;
    records.push_back(TRY(peers::records::presence_fields(p, world.presence_fields)));
    for (std::size_t i = 0; i < kPresences; ++i) {
      const Member& m = with_presence(i);
      records.push_back(TRY(peers::records::presence_update(p, peers::presence_update_of(facts(m, m.state)))));
    }
    return records;
  };
}

peers::PushBuild Simulation::flood(std::uint64_t first, std::size_t count, std::size_t channels,
                                   std::size_t extra_members) {
  return [first, count, channels, extra_members](const Protocol& p,
                                                 const peers::ServerWorld&) -> error::Result<std::vector<Bytes>> {
    // A measurement must be limited by the client, not by the server
    // building records: the distinct lines are built once and sent again.
    // Every member of the listing speaks in turn, so that a large roster is
    // looked up all over rather than at a few hot entries.
    constexpr std::size_t kDistinct = 4096;
    static std::mutex mutex;
    static std::vector<Bytes> built;
    std::lock_guard lock(mutex);
    const std::size_t speakers = std::size(kMembers) + extra_members;
    for (std::size_t i = built.size(); i < kDistinct; ++i) {
      const std::size_t speaker = (i * 7919) % speakers;
      const std::uint32_t handle = speaker < std::size(kMembers)
                                       ? kMembers[speaker].handle
                                       : kFirstExtraHandle + static_cast<std::uint32_t>(speaker - std::size(kMembers));
      const auto slot = static_cast<std::uint8_t>(i % std::max<std::size_t>(channels, 1));
      auto record = TRY(peers::records::chat_message(p, model::ChatMessage{slot, handle, fmt::format("line {}", i)}));
      built.push_back(std::move(record));
    }
    std::vector<Bytes> records;
    records.reserve(count);
    for (std::size_t i = 0; i < count; ++i) records.push_back(built[(first + i) % kDistinct]);
    return records;
  };
}

}  // namespace local_service
