#pragma once

// A program started as its own process, at the level of its standard
// output lines and exit status: for the tests and benchmarks that run the
// real executable and the local service side by side.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace process_harness {

class ChildProcess {
 public:
  // Starts `argv[0]` with this process's environment plus `environment`
  // ("NAME=value", replacing a variable of the same name). Its standard
  // output is read by wait_for_line; its standard error is this process's.
  ChildProcess(std::vector<std::string> argv, std::vector<std::string> environment = {});
  // Ends the process if it still runs (SIGTERM, then SIGKILL after 10 s).
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // When the process was started.
  std::chrono::steady_clock::time_point start_time() const { return start_; }

  // Waits at most `limit` for an output line that contains `text`; the
  // lines read so far stay available. Returns when the line was read.
  std::optional<std::chrono::steady_clock::time_point> wait_for_line(const std::string& text,
                                                                     std::chrono::milliseconds limit);
  // Every output line read so far.
  const std::vector<std::string>& lines() const { return lines_; }

  void signal(int number) const;
  // Waits at most `limit` for the process to end; its wait status.
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit);

  // Resident memory of the process in KiB (VmRSS), none once it is gone.
  std::optional<long> resident_kib() const;

 private:
  bool read_available(std::chrono::milliseconds wait);

  pid_t pid_ = -1;
  int output_ = -1;
  std::string partial_;
  std::vector<std::string> lines_;
  std::vector<std::chrono::steady_clock::time_point> line_times_;
  std::chrono::steady_clock::time_point start_;
  std::optional<int> status_;
};

}  // namespace process_harness
