#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

namespace update_test {

// Runs `check` in a child process and returns what it returned (101 when
// it threw); -1 when it ended by a signal, or did not end within `seconds`
// (it is killed then).
// The child may use at most a gigabyte of memory (not under the address
// sanitizer, which reserves far more): a check that reads without end, or
// waits for ever, fails its test instead of taking the machine or the run
// with it. Call it while the process runs no other thread that `check`
// needs.
inline int in_child(const std::function<int()>& check, int seconds = 120) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool kSanitized = true;
#elif defined(__has_feature)
    constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
    constexpr bool kSanitized = false;
#endif
    if (!kSanitized) {
      const rlimit memory{rlim_t(1) << 30, rlim_t(1) << 30};
      ::setrlimit(RLIMIT_AS, &memory);
    }
    // Nothing may leave the child but its exit: an exception reaching the
    // test framework there would run the rest of the tests a second time.
    int code = 101;
    try {
      code = check();
    } catch (...) {
    }
    ::_exit(code);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace update_test
