#include "connection_app.hpp"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/web_auth/web_engine.hpp"
#include "test_app.hpp"
#include "test_pki.hpp"

namespace connection_test {

void prepare() {
  static bool done = [] {
    static QTemporaryDir home;
    const QByteArray root = home.path().toLocal8Bit();
    ::setenv("HOME", root.constData(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
    ::setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
    peers::game_service::trust_test_authority();
    app::web_auth::prepare_web_engine();
    desktop_test::app();
    return true;
  }();
  (void)done;
}

namespace {

// The threads of this process the web engine runs and ends with itself, by
// name (its in-process network service keeps an idle thread to the end).
QStringList web_engine_threads() {
  QStringList names;
  for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
    if (!comm.open(QIODevice::ReadOnly)) continue;
    const QString name = QString::fromLatin1(comm.readAll()).trimmed();
    if (name.startsWith(QLatin1String("Chrome_"))) names << name;
  }
  return names;
}

// Before any test makes the application; after the last, the application
// goes, and the web engine with it, as in the login helper: a process that
// leaves while the engine's threads still run has them meet its static
// objects being destroyed, which now and then ended it in a crash.
class Prepare : public ::testing::Environment {
 public:
  void SetUp() override { prepare(); }
  void TearDown() override {
    desktop_test::end_app();
    EXPECT_EQ(web_engine_threads().join(u' ').toStdString(), "") << "the web engine still runs";
  }
};
const auto* registered = ::testing::AddGlobalTestEnvironment(new Prepare);

}  // namespace

}  // namespace connection_test
