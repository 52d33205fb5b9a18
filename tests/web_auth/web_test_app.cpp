#include "web_test_app.hpp"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "test_pki.hpp"

namespace web_test {

namespace {

QApplication* instance = nullptr;

// After the last test the application goes, and the web engine with it,
// before the process ends: a process that leaves while the engine's
// threads still run has them meet its static objects being destroyed.
class EndApp : public ::testing::Environment {
 public:
  void TearDown() override {
    delete instance;
    instance = nullptr;
  }
};
const auto* registered = ::testing::AddGlobalTestEnvironment(new EndApp);

}  // namespace

QApplication& app() {
  if (instance) return *instance;
  instance = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The web engine's sandbox cannot run as root; the tests do not need it.
    if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    static QTemporaryDir home;
    const QByteArray root = home.path().toLocal8Bit();
    ::setenv("HOME", root.constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
    ::setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
    peers::game_service::trust_test_authority();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    static int argc = 1;
    static char name[] = "web_auth_tests";
    static char* argv[] = {name, nullptr};
    auto* a = new QApplication(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Valtrice"));
    QCoreApplication::setApplicationName(QStringLiteral("Valtrice"));
    return a;
  }();
  return *instance;
}

bool wait_until(const std::function<bool()>& done, int seconds) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < seconds * 1000) QTest::qWait(10);
  return done();
}

}  // namespace web_test
