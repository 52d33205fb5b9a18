// The software update as a user meets it: this build installed in a
// per-user folder, against the local service offering the same build under
// the next version number. The launch check opens the update panel with
// the notes; UPDATE NOW downloads the signed archive; a second copy started
// meanwhile is offered the update too and says another copy is at it;
// RELAUNCH installs the new version, which starts, knows itself as the
// newest and connects. Driven through the real windows on a virtual X
// display, read by the colour of the panel's status line.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.hpp"
#include "client_home.hpp"
#include "x_display.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using process_harness::ChildProcess;
using process_harness::XDisplay;

// The update panel's status line, in points of the panel (780 x 590, its
// origin at the bottom left), in the colour of each stage.
constexpr int kStatusX = 38, kStatusY = 129, kStatusWidth = 704, kStatusHeight = 22;
constexpr std::uint32_t kBlue = 0x33A8F0;   // offered, downloading
constexpr std::uint32_t kGreen = 0x47D185;  // ready to relaunch
constexpr std::uint32_t kRed = 0xFF614D;    // failed, or refused
// The primary button's middle.
constexpr int kPrimaryX = 594 + 74, kPrimaryY = 25 + 21;

std::string setting(const fs::path& env_file, const std::string& name) {
  std::ifstream in(env_file);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
  return {};
}

std::size_t files_under(const fs::path& folder) {
  std::size_t count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) ++count;
  return count;
}

class InstalledUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_.opened()) GTEST_SKIP() << "no X display (run under xvfb-run)";
    ASSERT_FALSE(home_.root().empty());
    // The new version is started by the copy it replaces, which ends: it
    // becomes this process's child, to be found and waited for.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  }
  void TearDown() override {
    if (relaunched_ > 0) {
      ::kill(relaunched_, SIGKILL);
      ::waitpid(relaunched_, nullptr, 0);
    }
  }

  // This build as scripts/run --update installs it.
  void install() {
    root_ = home_.root() / "install";
    const fs::path version = root_ / "versions" / VALTRICE_VERSION;
    fs::create_directories(version / "bin");
    fs::copy_file(VALTRICE_EXECUTABLE, version / "bin/valtrice");
    fs::copy_file(VALTRICE_LOGIN_HELPER, version / "bin/valtrice_web_login");
    fs::copy(VALTRICE_RESOURCES, version / "Resources", fs::copy_options::recursive);
    fs::create_directory_symlink(fs::path("versions") / VALTRICE_VERSION, root_ / "current");
  }

  void start_service() {
    const fs::path out = home_.root() / "service";
    service_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        VALTRICE_LOCAL_SERVICE, "--out", out.string(), "--rate", "5", "--duration", "900", "--offer-update"});
    ASSERT_TRUE(service_->started());
    // The archive is made from the build before the service says so.
    ASSERT_TRUE(service_->wait_for_line("Start the client with", 240s)) << "the local service did not start";
    environment_ = process_harness::client_environment(home_.root(), out);
    for (const char* name : {"VALTRICE_UPDATE_FEED_URL", "VALTRICE_UPDATE_PUBLIC_KEY"})
      environment_.push_back(std::string(name) + "=" + setting(out / "client.env", name));
  }

  std::unique_ptr<ChildProcess> start_copy() {
    auto copy = std::make_unique<ChildProcess>(std::vector<std::string>{(root_ / "current/bin/valtrice").string()},
                                               environment_);
    EXPECT_TRUE(copy->started());
    return copy;
  }

  // Where a point of the update panel lies on the screen: the panel is
  // centred over the window's content, which fills the window below its
  // menu bar.
  std::pair<int, int> on_screen(const XDisplay::Area& window, int x, int y) const {
    const int origin_x = (window.width - 780) / 2;
    const int origin_y = (content_height_ - 590) / 2;
    return {window.x + origin_x + x, window.y + window.height - origin_y - y};
  }
  // Each copy's window opens at the same place: the one read is raised
  // above the other first (it draws what was covered a moment later).
  bool status_shows(const XDisplay::Area& window, std::uint32_t colour) {
    display_.raise(window.window);
    const auto [left, bottom] = on_screen(window, kStatusX, kStatusY);
    return display_.count_colour(left, bottom - kStatusHeight, kStatusWidth, kStatusHeight, colour, 8) >= 10;
  }
  void press_primary(const XDisplay::Area& window) {
    const auto [x, y] = on_screen(window, kPrimaryX, kPrimaryY);
    display_.click(window, x, y);
  }
  // Presses the panel's primary button, again every second or so, until
  // `done` (a minute at most); whether it came.
  bool press_primary_until(const XDisplay::Area& window, const std::function<bool()>& done) {
    for (int press = 0; press < 60; ++press) {
      press_primary(window);
      for (int look = 0; look < 5; ++look, std::this_thread::sleep_for(200ms))
        if (done()) return true;
    }
    return false;
  }
  // Waits, two minutes at most, until the panel's status line shows
  // `colour`.
  bool wait_for_status(const XDisplay::Area& window, std::uint32_t colour) {
    for (const auto until = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(200ms))
      if (status_shows(window, colour)) return true;
    return false;
  }
  // The window of process `pid`, once it is on the screen.
  std::optional<XDisplay::Area> window_of(pid_t pid) {
    for (const auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(100ms))
      if (auto area = display_.largest_window(pid)) return area;
    return std::nullopt;
  }
  // The process of this test's that runs `program`.
  pid_t child_running(const fs::path& program) {
    for (const auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(100ms)) {
      for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code ec;
        if (fs::read_symlink(entry.path() / "exe", ec) == program && !ec) return pid_t(std::stol(name));
      }
    }
    return 0;
  }

  XDisplay display_;
  process_harness::TempHome home_{"valtrice-update-e2e-"};
  fs::path root_;
  std::vector<std::string> environment_;
  std::unique_ptr<ChildProcess> service_;
  // The window's content below the menu bar is the program's own size.
  int content_height_ = 780;
  pid_t relaunched_ = 0;
};

TEST_F(InstalledUpdate, IsFoundDownloadedInstalledAndRelaunchedWhileASecondCopyKeepsOff) {
  ASSERT_NO_FATAL_FAILURE(install());
  ASSERT_NO_FATAL_FAILURE(start_service());

  // The launch check finds the update and opens the panel, notes and all.
  auto first = start_copy();
  const auto first_window = window_of(first->pid());
  ASSERT_TRUE(first_window) << "the first copy showed no window";
  ASSERT_TRUE(service_->wait_for_line("a client fetches the release notes (fetch 1)", 60s));
  ASSERT_TRUE(wait_for_status(*first_window, kBlue)) << "the first copy's panel did not open";
  ASSERT_TRUE(press_primary_until(*first_window, [&] {
    return service_->wait_for_line("a client downloads the update archive (download 1)", 50ms).has_value();
  })) << "UPDATE NOW did not start the download";

  // A second copy, started while the first downloads, is offered the update
  // too; taking it, it says another copy is updating.
  auto second = start_copy();
  const auto second_window = window_of(second->pid());
  ASSERT_TRUE(second_window) << "the second copy showed no window";
  ASSERT_TRUE(service_->wait_for_line("a client fetches the release notes (fetch 2)", 60s));
  ASSERT_TRUE(wait_for_status(*second_window, kBlue)) << "the second copy's panel did not open";
  ASSERT_TRUE(press_primary_until(*second_window, [&] { return status_shows(*second_window, kRed); }))
      << "the second copy did not refuse the update";

  // The first copy unpacks the whole release and, relaunched, runs it.
  ASSERT_TRUE(wait_for_status(*first_window, kGreen)) << "the first copy's update did not become ready";
  std::optional<int> ended;
  ASSERT_TRUE(press_primary_until(*first_window, [&] { return (ended = first->wait_for_exit(0ms)).has_value(); }))
      << "RELAUNCH did not end the first copy";
  EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0);
  const fs::path current = fs::read_symlink(root_ / "current");
  ASSERT_NE(current, fs::path("versions") / VALTRICE_VERSION);
  const fs::path program = fs::canonical(root_ / "current/bin/valtrice");
  relaunched_ = child_running(program);
  ASSERT_NE(relaunched_, 0) << "the new version was not started";
  // It knows itself as the newest: its launch check offers nothing, and it
  // connects at once.
  EXPECT_TRUE(service_->wait_for_line("a client fetches the update feed (fetch 3)", 60s));
  EXPECT_TRUE(service_->wait_for_line("session 1 started", 60s)) << "the new version did not connect";
  EXPECT_FALSE(service_->wait_for_line("(download 2)", 0ms)) << "the second copy downloaded the update too";

  EXPECT_EQ(fs::file_size(program), fs::file_size(VALTRICE_NEXT_RELEASE));
  std::size_t resources = 0;
  for (const auto& entry : fs::recursive_directory_iterator(VALTRICE_RESOURCES)) resources += entry.is_regular_file();
  EXPECT_EQ(files_under(root_ / current), resources + 2);
  EXPECT_TRUE(fs::exists(root_ / "versions" / VALTRICE_VERSION / "bin/valtrice"));
  EXPECT_FALSE(fs::exists(root_ / "staging"));

  // Both copies end as any copy does when its window is closed.
  const auto new_window = window_of(relaunched_);
  ASSERT_TRUE(new_window) << "the new version showed no window";
  display_.request_close(new_window->window);
  int status = 0;
  pid_t ended_pid = 0;
  for (int tries = 0; tries < 600 && ended_pid == 0; ++tries) {
    ended_pid = ::waitpid(relaunched_, &status, WNOHANG);
    if (ended_pid == 0) std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(ended_pid, relaunched_) << "the new version did not end";
  relaunched_ = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  display_.request_close(second_window->window);
  const auto second_end = second->wait_for_exit(60s);
  ASSERT_TRUE(second_end);
  EXPECT_TRUE(WIFEXITED(*second_end) && WEXITSTATUS(*second_end) == 0);
}

}  // namespace
