#include "error/try.hpp"
#include "simulation.hpp"

#include <mutex>

#include <fmt/format.h>

#include "chat_records.hpp"
#include "chat_session_script.hpp"
#include "club_records.hpp"
#include "friend_records.hpp"
#include "session_records.hpp"

namespace local_service {

namespace {

namespace model = native::model;
using peers::Bytes;
using Protocol = native::protocol::Zo2NativeProtocol;

constexpr std::uint32_t kAwayField = 0x10010;
constexpr std::uint32_t kProgram = 0x5332;

struct Member {
  const char* name;
  std::uint32_t handle;
  std::uint32_t presence;
};

constexpr Member kMembers[] = {
    {"Artanis", 201, 301}, {"Fenix", 202, 302},   {"Karax", 203, 303},    {"Vorazun", 204, 304},
    {"Alarak", 205, 305},  {"Selendis", 206, 306}, {"Rohana", 207, 307}, {"Talandar", 208, 308},
};

constexpr const char* kLines[] = {
    "gg", "anyone up for a 2v2?", "that was close", "glhf", "what a game", "who is streaming tonight?",
    "nice micro", "brb", "back", "is the ladder reset this week?",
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
  constexpr const char* kUnits[] = {"Zealot", "Stalker", "Adept", "Oracle", "Marine", "Reaper",
                                    "Ghost",  "Raven",   "Roach", "Hydra",  "Viper",  "Baneling"};
  for (std::size_t i = 0; i < extra_members; ++i) {
    world.members.push_back(peers::member_join(static_cast<std::uint32_t>(1000 + i),
                                               fmt::format("{}{}", kUnits[i % std::size(kUnits)], 100 + i)));
  }
  world.presence_fields.entries.push_back({kAwayField, 2, {0}, std::uint16_t{1}});
  return world;
}

Push Simulation::next_line() {
  const Member& m = kMembers[pick(std::size(kMembers))];
  const auto slot = static_cast<std::uint8_t>(pick(kChannelSlots));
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
    case 0: {  // leaves a channel, or comes back
      const bool back = !present_[slot][index];
      present_[slot][index] = back;
      const auto entry = back ? peers::member_join(m.handle, m.name, m.presence) : peers::member_leave(m.handle);
      return {slot, one([slot, entry](const Protocol& p) { return peers::records::membership(p, slot, true, {entry}); })};
    }
    case 1:
    case 2:
    case 3:
    case 4: {  // talks
      const std::string text = kLines[pick(std::size(kLines))];
      return {slot, one([m, slot, text](const Protocol& p) {
                return peers::records::chat_message(p, model::ChatMessage{slot, m.handle, text});
              })};
    }
    case 5: {  // whispers
      const std::string text = fmt::format("psst, message {} from {}", step, m.name);
      return {std::nullopt, one([m, text](const Protocol& p) { return peers::records::whisper(p, {toon(m), text}, false); })};
    }
    case 6:
    case 7: {  // goes away, or comes back
      const std::uint8_t away = pick(2) == 0 ? 1 : 0;
      model::PresenceUpdate update{m.presence, 0, {away}, {}, {kAwayField}, {}, true};
      return {std::nullopt, one([update](const Protocol& p) { return peers::records::presence_update(p, update); })};
    }
    case 8: {  // invites to a group
      const std::uint32_t club = 9 + pick(3);
      return {std::nullopt, one([club](const Protocol& p) {
                return peers::records::club_invite(p, model::ClubInviteAction{club, kProgram});
              })};
    }
    default: {  // the user's block list grows
      peers::records::BlockRecord block{static_cast<std::uint32_t>(1000 + index), std::string(m.name), std::nullopt, 1};
      return {std::nullopt, one([block](const Protocol& p) { return peers::records::account_blocks(p, {block}, true); })};
    }
  }
}

peers::PushBuild Simulation::friends_list() {
  return [](const Protocol& p, const peers::ServerWorld& world) -> error::Result<std::vector<Bytes>> {
    auto record = TRY(peers::records::friends_page(p, world.friends, true));
    return std::vector<Bytes>{std::move(record)};
  };
}

peers::PushBuild Simulation::flood(std::uint64_t first, std::size_t count) {
  return [first, count](const Protocol& p, const peers::ServerWorld&) -> error::Result<std::vector<Bytes>> {
    // A measurement must be limited by the client, not by the server
    // building records: the distinct lines are built once and sent again.
    constexpr std::size_t kDistinct = 4096;
    static std::mutex mutex;
    static std::vector<Bytes> built;
    std::lock_guard lock(mutex);
    for (std::size_t i = built.size(); i < kDistinct; ++i) {
      const Member& m = kMembers[i % std::size(kMembers)];
      auto record = TRY(peers::records::chat_message(p, model::ChatMessage{0, m.handle, fmt::format("line {}", i)}));
      built.push_back(std::move(record));
    }
    std::vector<Bytes> records;
    records.reserve(count);
    for (std::size_t i = 0; i < count; ++i) records.push_back(built[(first + i) % kDistinct]);
    return records;
  };
}

}  // namespace local_service
