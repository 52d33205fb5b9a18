#pragma once

// Simulated members of the local service's chat server: they join and leave
// the channels the client holds, talk in them, whisper, change presence,
// invite to groups and block, one action at a time at a given rate; lines
// can also come at a steady pace of their own; or, for measurements, one
// member floods the first channel with lines.

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "live_chat_server.hpp"

namespace local_service {

// How many channels the client can hold at once: the chat protocol's channel
// index has room for seven.
inline constexpr std::size_t kChannelSlots = 7;

// The world the local service's chat server answers from: the defaults,
// plus named members (and `extra_members` more with generated names and
// presence ids) listed in every channel, ten public channels to choose
// from, the presence fields that tell account, profile, away and in game,
// the account's friends (some of them members too) and the profiles whose
// portraits they show.
peers::ServerWorld simulated_world(std::size_t extra_members = 0);

// Records for the clients in session: to every client, or only to those
// holding the channel of `slot`.
struct Push {
  std::optional<std::uint8_t> slot;
  peers::PushBuild build;
};

// One action of a simulated member, as the records it sends.
class Simulation {
 public:
  explicit Simulation(std::uint64_t seed) : random_(seed) {}

  // The next action's records. Any single thread.
  Push next_action();
  // One channel line from a named member in one of the channels. Any single
  // thread.
  Push next_line();

  // The account's friends list, as the service sends it to a client that
  // has signed in.
  static peers::PushBuild friends_list();
  // Where everyone stands when a client signs in: the named members and the
  // friends who are online, each with account, profile and state.
  static peers::PushBuild presences();

  // A client answered the invitation to `club`, so it may be offered
  // again; a new session starts with no invitation offered. Any single
  // thread (the one that calls next_action).
  void invitation_answered(std::uint32_t club) { invited_.erase(club); }
  void session_started() { invited_.clear(); }
  // `count` channel lines of distinct text, in turn in the channels of
  // slots 0 to `channels` - 1, from every member of a world made with
  // `extra_members` (one process floods one world).
  static peers::PushBuild flood(std::uint64_t first, std::size_t count, std::size_t channels,
                                std::size_t extra_members);

 private:
  // Member `index` leaves the channel of `slot`, or comes back.
  Push toggle(std::uint8_t slot, std::size_t index);
  // A line in the channel of `slot` from member `index` or, when it has
  // left, from the next one still there.
  Push talk(std::uint8_t slot, std::size_t index);
  std::uint32_t pick(std::uint32_t bound) {
    return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(random_);
  }

  std::mt19937_64 random_;
  std::uint64_t step_ = 0;
  // Groups whose invitation is offered and not yet answered: a client shows
  // one card per invitation, so the same group is not offered twice.
  std::set<std::uint32_t> invited_;
  // Whether each named member is in each channel.
  std::array<std::vector<bool>, kChannelSlots> present_ = [] {
    std::array<std::vector<bool>, kChannelSlots> all;
    for (auto& channel : all) channel.assign(8, true);
    return all;
  }();
};

}  // namespace local_service
