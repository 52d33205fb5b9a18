// The program as a user starts it: the real executable on a virtual X
// display against the local service. It maps its window, comes into
// session with the service, and ends with status 0 both when its window is
// closed and on SIGTERM, closing its session on the way out; closed while
// the service holds its sign-in, it ends without waiting that out.

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.hpp"
#include "client_home.hpp"
#include "process_tree.hpp"
#include "x_display.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using process_harness::ChildProcess;
using process_harness::XDisplay;

class Executable : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_.opened()) GTEST_SKIP() << "no X display (run under xvfb-run)";
    ASSERT_FALSE(home_.root().empty());
  }

  // The service, asking for a web login or not and with the options
  // `more`, and the program against it.
  void start(bool web_challenge = false, const std::vector<std::string>& more = {}) {
    const fs::path out = home_.root() / "service";
    std::vector<std::string> service = {VALTRICE_LOCAL_SERVICE, "--out", out.string(), "--rate", "20",
                                        "--duration",           "600"};
    if (web_challenge) service.push_back("--web-challenge");
    service.insert(service.end(), more.begin(), more.end());
    service_ = std::make_unique<ChildProcess>(service);
    ASSERT_TRUE(service_->started());
    ASSERT_TRUE(service_->wait_for_line("Start the client with", 30s)) << "the local service did not start";
    client_ = std::make_unique<ChildProcess>(std::vector<std::string>{VALTRICE_EXECUTABLE},
                                             process_harness::client_environment(home_.root(), out));
    ASSERT_TRUE(client_->started());
  }

  // The window is up and the service has the client in session.
  std::uint64_t wait_until_connected() {
    const auto mapped = display_.wait_for_map(client_->pid(), 30s);
    EXPECT_TRUE(mapped) << "the window was not mapped";
    EXPECT_TRUE(service_->wait_for_line("session 1 started", 30s));
    EXPECT_TRUE(service_->wait_for_line("channel join 1 answered", 30s)) << "the first channel was not joined";
    return mapped ? mapped->window : 0;
  }

  void expect_clean_end() {
    const auto status = client_->wait_for_exit(30s);
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_TRUE(service_->wait_for_line("session 1 ended", 30s)) << "the session was not closed";
  }

  XDisplay display_;
  process_harness::TempHome home_{"valtrice-smoke-"};
  std::unique_ptr<ChildProcess> service_;
  std::unique_ptr<ChildProcess> client_;
};

TEST_F(Executable, ConnectsAndEndsWhenItsWindowCloses) {
  ASSERT_NO_FATAL_FAILURE(start());
  const std::uint64_t window = wait_until_connected();
  ASSERT_NE(window, 0u);
  display_.request_close(window);
  expect_clean_end();
}

TEST_F(Executable, ConnectsAndEndsOnSigterm) {
  ASSERT_NO_FATAL_FAILURE(start());
  wait_until_connected();
  client_->signal(SIGTERM);
  expect_clean_end();
}

TEST_F(Executable, EndsWhenItsWindowClosesWhileTheServiceHoldsItsSignIn) {
  // Longer than any run of the test: the service answers the logon only
  // once the client has gone.
  ASSERT_NO_FATAL_FAILURE(start(false, {"--slow-sign-in", "600000"}));
  const auto mapped = display_.wait_for_map(client_->pid(), 30s);
  ASSERT_TRUE(mapped) << "the window was not mapped";
  ASSERT_TRUE(service_->wait_for_line("sign-in 1 held", 30s));
  display_.request_close(mapped->window);
  const auto status = client_->wait_for_exit(30s);
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_TRUE(service_->wait_for_line("a client left a held sign-in (1)", 30s));
}

bool maps_web_engine(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find("libQt6WebEngineCore") != std::string::npos) return true;
  return false;
}

// The login window runs in a helper the program starts for it, which ends
// with the window, taking the web engine's processes with it; the program
// itself never loads the engine.
TEST_F(Executable, OpensTheLoginWindowInAHelperThatEndsWithIt) {
  ASSERT_NO_FATAL_FAILURE(start(true));
  ASSERT_TRUE(display_.wait_for_map(client_->pid(), 30s)) << "the main window was not mapped";
  const auto login = display_.wait_for_titled_map(client_->pid(), "Valtrice — Battle.net Authentication", 60s);
  ASSERT_TRUE(login) << "the login window was not mapped";
  const auto helper = display_.window_pid(login->window);
  ASSERT_TRUE(helper);
  EXPECT_NE(*helper, client_->pid());
  EXPECT_EQ(process_harness::parent_of(*helper), client_->pid());
  EXPECT_TRUE(maps_web_engine(*helper));
  EXPECT_FALSE(maps_web_engine(client_->pid()));
  EXPECT_GT(process_harness::process_tree(client_->pid()).size(), 2u) << "the engine's own processes";

  display_.request_close(login->window);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (process_harness::process_tree(client_->pid()).size() > 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(100ms);
  EXPECT_EQ(process_harness::process_tree(client_->pid()), std::vector<pid_t>{client_->pid()})
      << "processes of the login window are left";
  EXPECT_FALSE(client_->wait_for_exit(0s)) << "the program goes on";
  client_->signal(SIGTERM);
  const auto status = client_->wait_for_exit(30s);
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

}  // namespace
