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

TEST(Termination, ARequestQuitsTheEventLoopInOrder) {
  const pid_t pid = start_child(MainThread::InItsEventLoop);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  const auto status = ended_within(pid, std::chrono::seconds(60));
  ASSERT_TRUE(status) << "still running a minute after SIGTERM";
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0) << "the event loop quit as quitting does";
}

TEST(Termination, ARequestEndsAProgramWhoseMainThreadNeverComesBack) {
  const pid_t pid = start_child(MainThread::BusyForEver);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  // Far past the grace period, so a loaded machine still sees it end.
  const auto status = ended_within(pid, std::chrono::seconds(app::desktop::kTerminationGraceSeconds + 50));
  ASSERT_TRUE(status) << "still running a minute after SIGTERM";
  ASSERT_TRUE(WIFSIGNALED(*status));
  EXPECT_EQ(WTERMSIG(*status), SIGTERM) << "ended by the signal itself";
}

}  // namespace
