#include "test_app.hpp"

#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/platform/animation.hpp"
#include "update_bridge/notes/renderer.hpp"

namespace desktop_test {

namespace {

// The tests end as the program does: the application waits for the
// release-notes conversions the window did not wait for before anything
// they use is torn down.
class PoolEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { update_bridge::ReleaseNotesRenderer::wait_for_conversions(); }
};
[[maybe_unused]] const auto* const kPoolEnvironment = ::testing::AddGlobalTestEnvironment(new PoolEnvironment);

QApplication* instance = nullptr;

}  // namespace

QApplication& app() {
  if (instance) return *instance;
  instance = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QTemporaryDir config;
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    static int argc = 1;
    static char name[] = "desktop_tests";
    static char* argv[] = {name, nullptr};
    auto* a = new QApplication(argc, argv);
    app::platform::set_instant_animations(true);
    return a;
  }();
  return *instance;
}

void end_app() {
  delete instance;
  instance = nullptr;
}

bool spin_until(const std::function<bool()>& done, int turns) {
  for (int i = 0; i < turns && !done(); ++i) QTest::qWait(10);
  return done();
}

void settle() {
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace desktop_test
