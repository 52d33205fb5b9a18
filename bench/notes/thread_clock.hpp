#pragma once

#include <time.h>

#include <chrono>

namespace notes_bench {

// Processor time the calling thread has spent since the clock was made:
// what a step of work costs that thread, read once before and once after,
// so that the reading itself adds nothing between. Thread that made it.
class ThreadClock {
 public:
  ThreadClock() : start_(now()) {}
  std::chrono::nanoseconds spent() const { return now() - start_; }

  static std::chrono::nanoseconds now() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  }

 private:
  std::chrono::nanoseconds start_;
};

}  // namespace notes_bench
