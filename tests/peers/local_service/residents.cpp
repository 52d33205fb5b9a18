/*
 * Turns a resident's index into the identity, presence facts and channel entry that the chat
 * records carry, and picks who starts in a channel. Indexes below people().size() read that table;
 * higher ones are computed from the offset past it, so the crowd needs no storage. Nothing here
 * keeps state: the same index or channel key gives the same result on each call, which lets the
 * simulation and its listings ask separately and agree.
 */
#include "residents.hpp"

#include <algorithm>
#include <random>

#include <fmt/format.h>

#include "chat_session_script.hpp"

namespace local_service {

namespace {

// The crowd: handles and presence ids clear of everyone else's.
constexpr std::uint32_t kFirstCrowdHandle = 1000;
constexpr std::uint32_t kFirstCrowdPresence = 100000;
constexpr const char* kUnits[] = {"Zealot", "Stalker", "Adept", "Oracle", "Marine", "Reaper",
                                  "Ghost",  "Raven",   "Roach", "Hydra",  "Viper",  "Baneling"};

// The cast keeps bytes above 127 from sign-extending where char is signed. The result seeds a
// private channel's choice of members, so changing a constant reshuffles them.
std::uint64_t name_hash(std::string_view name) {
  std::uint64_t h = 1469598103934665603ull;
  for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

}  // namespace

Who who_is(std::size_t who) {
  const auto all = people();
  if (who < all.size()) {
    const Person& p = all[who];
    return {std::string(p.name), p.handle, p.presence, p.account, p.profile};
  }
  const auto i = static_cast<std::uint32_t>(who - all.size());
  // Offset 13 gives Stalker113, handle 1013, and 100013 as both presence and account. The unit
  // repeats every 12, but the number keeps names distinct.
  return {fmt::format("{}{}", kUnits[i % std::size(kUnits)], 100 + i), kFirstCrowdHandle + i, kFirstCrowdPresence + i,
          kFirstCrowdPresence + i, std::nullopt};
}

native::model::ToonFullName toon(const Who& w) { return {1, kProgram, 1, w.name}; }
native::model::ToonHandle toon_handle(const Who& w) { return {1, kProgram, 1, w.presence}; }

// Must match who_is, since resident_of_presence finds a whisper's target by comparing these ids.
std::uint32_t presence_id(std::size_t who) {
  const auto all = people();
  return who < all.size() ? all[who].presence : kFirstCrowdPresence + static_cast<std::uint32_t>(who - all.size());
}

peers::PresenceFacts facts(const Who& w, State state) {
  peers::PresenceFacts f;
  f.local = w.presence;
  f.account = w.account;
  if (w.profile) f.profile = native::model::ProfileAddress{1, *w.profile};
  // Whose presence this is, as a whisper's sender is found by.
  f.toon = toon_handle(w);
  f.online = state != State::Offline;
  f.away = state == State::Away;
  f.in_game = state == State::InGame;
  return f;
}

State crowd_state(std::size_t i) { return i % 5 == 3 ? State::Away : i % 5 == 4 ? State::InGame : State::Available; }

peers::records::MembershipEntry entry_of(std::size_t who) {
  const Who w = who_is(who);
  return peers::member_join(w.handle, w.name, w.presence);
}

std::span<const std::string_view> answers_of(std::size_t who) {
  const auto all = people();
  return who < all.size() ? all[who].answers : all.back().answers;
}

std::optional<std::vector<std::size_t>> first_members(const peers::ChannelKey& key) {
  const auto all = people();
  std::vector<std::size_t> members;
  if (key.kind == peers::ChannelKey::Kind::Public) {
    const auto channels = public_channels();
    const auto found =
        std::find_if(channels.begin(), channels.end(), [&](const PublicChannel& c) { return c.number == key.number; });
    if (found == channels.end()) return std::nullopt;
    // The bit is the channel's position in public_channels(), not its number, so reordering that
    // table moves everyone's home.
    const auto bit = static_cast<std::uint8_t>(1u << (found - channels.begin()));
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i].home & bit) members.push_back(i);
    return members;
  }
  std::mt19937_64 chooser(key.kind == peers::ChannelKey::Kind::Club ? key.club_id : name_hash(key.name));
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Drawn before in_channels is checked, so each person uses up one draw and those skipped don't
    // shift later picks.
    const bool chosen = chooser() % (is_regular(i) ? 4 : 3) == 0;
    if (in_channels(all[i]) && chosen) members.push_back(i);
  }
  // Never an empty room: a named member or two at the least.
  for (std::size_t i = chooser() % kNamedMembers; members.size() < 3; i = (i + 1) % kNamedMembers)
    if (std::find(members.begin(), members.end(), i) == members.end()) members.push_back(i);
  std::sort(members.begin(), members.end());
  return members;
}

}  // namespace local_service
