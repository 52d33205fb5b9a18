#include "qt_app.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

#include "update_bridge/notes/renderer.hpp"

namespace update_test {

namespace {

// The tests end as the program does: the application waits for the
// release-notes conversions the window did not wait for before anything
// they use is torn down.
class PoolEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { update_bridge::ReleaseNotesRenderer::wait_for_conversions(); }
};
[[maybe_unused]] const auto* const kPoolEnvironment = ::testing::AddGlobalTestEnvironment(new PoolEnvironment);

}  // namespace

void qt_app() {
  static QApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "update_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  (void)app;
}

bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > limit.count()) return false;
    QEventLoop turn;
    QTimer::singleShot(10, &turn, &QEventLoop::quit);
    turn.exec();
  }
  return true;
}

}  // namespace update_test
