// A termination request ends the program whatever its main thread is
// doing: in a child process that installs the program's handling and then
// either runs its event loop or keeps its main thread busy for ever.
// Bounded by a generous wait, never timed.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <thread>

#include "app/desktop/shell/termination.hpp"

namespace {

enum class MainThread { InItsEventLoop, BusyForEver };

// Starts the child and returns its process id once it is ready for the
// signal.
pid_t start_child(MainThread main_thread) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    int argc = 1;
    char name[] = "termination_child";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    app::desktop::quit_on_termination_signals(&application);
    [[maybe_unused]] const auto written = ::write(ready[1], "r", 1);
    if (main_thread == MainThread::InItsEventLoop) ::_exit(application.exec() == 0 ? 0 : 3);
    // Work of its own that never returns to the event loop.
    std::atomic<unsigned long> spins{0};
    for (;;) spins.fetch_add(1, std::memory_order_relaxed);
  }
  ::close(ready[1]);
  char byte = 0;
  const bool started = pid > 0 && ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  return started ? pid : -1;
}

// The child's wait status once it ended within `limit`, else none (and the
// child is killed).
std::optional<int> ended_within(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return std::nullopt;
}

// SIGTERM from a session's end, SIGINT from Ctrl-C in a terminal: each is a
// request, and a program that cannot honour it in order ends by that very
// signal, so that a shell or a supervisor reads the cause it sent.
class TerminationBy : public ::testing::TestWithParam<int> {};

TEST_P(TerminationBy, ARequestQuitsTheEventLoopInOrder) {
  const pid_t pid = start_child(MainThread::InItsEventLoop);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, GetParam()), 0);
  const auto status = ended_within(pid, std::chrono::seconds(60));
  ASSERT_TRUE(status) << "still running a minute after the request";
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0) << "the event loop quit as quitting does";
}

TEST_P(TerminationBy, ARequestEndsAProgramWhoseMainThreadNeverComesBackByThatSignal) {
  const pid_t pid = start_child(MainThread::BusyForEver);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, GetParam()), 0);
  // Far past the grace period, so a loaded machine still sees it end.
  const auto status = ended_within(pid, std::chrono::seconds(app::desktop::kTerminationGraceSeconds + 50));
  ASSERT_TRUE(status) << "still running a minute after the request";
  ASSERT_TRUE(WIFSIGNALED(*status));
  EXPECT_EQ(WTERMSIG(*status), GetParam()) << "ended by the signal itself";
}

TEST_P(TerminationBy, ARepeatedRequestEndsABusyProgramByThatSignal) {
  const pid_t pid = start_child(MainThread::BusyForEver);
  ASSERT_GT(pid, 0);
  // Asked until it ends: a request taken while the first is handled is
  // the second, which ends it at once; requests that merge into one end
  // it after the grace period. Either way by the signal sent.
  std::optional<int> status;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(app::desktop::kTerminationGraceSeconds + 50);
  while (!status && std::chrono::steady_clock::now() < deadline) {
    ::kill(pid, GetParam());
    int raw = 0;
    if (::waitpid(pid, &raw, WNOHANG) == pid)
      status = raw;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!status) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  ASSERT_TRUE(status) << "still running after repeated requests";
  ASSERT_TRUE(WIFSIGNALED(*status));
  EXPECT_EQ(WTERMSIG(*status), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationBy, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM ? "Sigterm" : "Sigint");
                         });

}  // namespace
