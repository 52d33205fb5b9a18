#pragma once

#include <time.h>

#include <chrono>
#include <optional>

namespace update_bridge {

// Processor time the calling thread has spent since the clock was made:
// what a step of work costs, whatever else the machine runs meanwhile.
// Thread that made it.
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

// A budget of processor time for the calling thread, asked often. Reading
// the thread's processor time is a system call (microseconds on a virtual
// machine), the wall clock is not, and a thread spends no more processor
// time than the wall clock shows passing: the processor time is read only
// once as much wall time has passed since the last reading as the budget
// had left then. A budget of none is never spent; a budget of 0 is spent
// at the first question. Thread that made it.
class ProcessorBudget {
 public:
  // None: never spent.
  ProcessorBudget() = default;
  explicit ProcessorBudget(std::optional<std::chrono::nanoseconds> budget) {
    if (!budget) return;
    limited_ = true;
    budget_ = *budget;
    left_ = *budget;
    start_ = ThreadClock::now();
    read_at_ = std::chrono::steady_clock::now();
  }

  bool spent() {
    if (!limited_) return false;
    if (left_ >= std::chrono::nanoseconds::zero() && std::chrono::steady_clock::now() - read_at_ < left_) return false;
    return read() < std::chrono::nanoseconds::zero();
  }

  // What is left, read now: none when the budget is none, negative once
  // spent.
  std::optional<std::chrono::nanoseconds> left() {
    if (!limited_) return std::nullopt;
    return read();
  }

 private:
  std::chrono::nanoseconds read() {
    read_at_ = std::chrono::steady_clock::now();
    left_ = budget_ - (ThreadClock::now() - start_);
    return left_;
  }

  bool limited_ = false;
  std::chrono::nanoseconds budget_{};
  std::chrono::nanoseconds start_{};
  // What was left at the last reading of the processor time, and when.
  std::chrono::nanoseconds left_{};
  std::chrono::steady_clock::time_point read_at_{};
};

}  // namespace update_bridge
