#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace chat::session {

// The clocks and the random source of a chat session, injected so that
// time-outs and tokens can be driven by a test. Network thread only.
struct SessionEnvironment {
  // The monotonic clock of join, echo and upkeep time-outs.
  std::function<std::chrono::steady_clock::time_point()> monotonic_now;
  // The wall clock the keep-alive reports.
  std::function<std::chrono::system_clock::time_point()> wall_now;
  // A uniformly random u32 from a cryptographically seeded source: join
  // tokens and the first maintenance counter.
  std::function<std::uint32_t()> random_u32;

  // The system's clocks and the kernel's random source.
  static SessionEnvironment system();
};

}  // namespace chat::session
