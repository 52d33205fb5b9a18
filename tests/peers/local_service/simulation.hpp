#pragma once

// Simulated members of the local service's chat server: they join and leave
// the first channel, talk in it, whisper, change presence, invite to groups
// and block, one action at a time at a given rate; or, for measurements,
// one member floods the first channel with lines.

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "live_chat_server.hpp"

namespace local_service {

// The world the local service's chat server answers from: the defaults,
// plus members with names and a presence field that tells away from here.
peers::ServerWorld simulated_world();

// One action of a simulated member, as the records it sends.
class Simulation {
 public:
  explicit Simulation(std::uint64_t seed) : random_(seed) {}

  // The next action's records. Any single thread.
  peers::PushBuild next_action();

  // `count` channel lines of distinct text in the channel of slot 0.
  static peers::PushBuild flood(std::uint64_t first, std::size_t count);

 private:
  std::uint32_t pick(std::uint32_t bound) { return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(random_); }

  std::mt19937_64 random_;
  std::uint64_t step_ = 0;
  std::vector<bool> present_ = std::vector<bool>(8, true);
};

}  // namespace local_service
