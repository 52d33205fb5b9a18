/*
 * Starts a program with its standard output on a pipe and cuts what arrives into lines, each with
 * the time it was read. No thread reads in the background: the pipe is drained only while
 * wait_for_line or wait_for_exit runs, so a child that writes much between such calls can fill it
 * and block. Once status_ is set the child has been reaped, and no signal is sent to its pid any
 * more, since the system may reuse it.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <thread>

extern char** environ;

namespace process_harness {

namespace {

using namespace std::chrono_literals;

// Names are compared up to the first '=', so "A=2" in `extra` drops an inherited "A=1".
std::vector<std::string> merged_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& x : extra) replaced = replaced || x.substr(0, x.find('=')) == name;
    if (!replaced) out.push_back(entry);
  }
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

// The result points into `texts`, which must outlive it unchanged; the closing null marks the end
// of the list for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, std::vector<std::string> environment) {
  int pipe_ends[2];
  // Close-on-exec keeps both ends out of started programs; the child's copy on standard output,
  // made by dup2, lacks the flag and stays open. On failure pid_ stays -1, so started() is false.
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  std::vector<std::string> env = merged_environment(environment);
  auto args = pointers(argv);
  auto envp = pointers(env);
  start_ = std::chrono::steady_clock::now();
  if (::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  output_ = pipe_ends[0];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGTERM);
    if (!wait_for_exit(10s)) {
      ::kill(pid_, SIGKILL);
      wait_for_exit(10s);
    }
  }
  if (output_ >= 0) ::close(output_);
}

// True only when bytes came in. False means either nothing yet or the end of the output; output_
// below 0 tells the two apart.
bool ChildProcess::read_available(std::chrono::milliseconds wait) {
  if (output_ < 0) return false;
  pollfd ready{output_, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(wait.count())) <= 0) return false;
  char buffer[4096];
  const ssize_t n = ::read(output_, buffer, sizeof buffer);
  if (n <= 0) {
    ::close(output_);
    output_ = -1;
    return false;
  }
  const auto now = std::chrono::steady_clock::now();
  partial_.append(buffer, static_cast<std::size_t>(n));
  // With "ab" left over, reading "c\nde" yields the line "abc" and keeps "de" for the next read.
  for (std::size_t end; (end = partial_.find('\n')) != std::string::npos;) {
    lines_.push_back(partial_.substr(0, end));
    line_times_.push_back(now);
    partial_.erase(0, end + 1);
  }
  return true;
}

std::optional<std::chrono::steady_clock::time_point> ChildProcess::wait_for_line(const std::string& text,
                                                                                 std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The search starts at the first line ever read, so text that an earlier wait already passed is
  // found at once, with its old time.
  std::size_t seen = 0;
  while (true) {
    for (; seen < lines_.size(); ++seen)
      if (lines_[seen].find(text) != std::string::npos) return line_times_[seen];
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) return std::nullopt;
    // With the pipe closed read_available returns at once, and without the sleep this loop would
    // spin until the deadline.
    if (!read_available(std::min(left, 100ms)) && output_ < 0) {
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(10ms);
    }
  }
}

void ChildProcess::signal(int number) const {
  if (pid_ > 0 && !status_) ::kill(pid_, number);
}

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds limit) {
  if (status_ || pid_ <= 0) return status_;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    int status = 0;
    // The first look comes before the deadline check, so a limit of 0 still notices a child that
    // has ended.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      return status_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    // Keeps the pipe drained, so a chatty child never blocks on its output.
    if (!read_available(10ms)) std::this_thread::sleep_for(5ms);
  }
}

std::optional<long> ChildProcess::resident_kib() const {
  if (pid_ <= 0 || status_) return std::nullopt;
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return std::nullopt;
}

}  // namespace process_harness
