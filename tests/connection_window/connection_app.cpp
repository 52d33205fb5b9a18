#include "connection_app.hpp"

#include <QByteArray>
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

// Before any test makes the application.
class Prepare : public ::testing::Environment {
 public:
  void SetUp() override { prepare(); }
};
const auto* registered = ::testing::AddGlobalTestEnvironment(new Prepare);

}  // namespace

}  // namespace connection_test
