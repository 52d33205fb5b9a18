// A user's sign-in end to end: the real window and its network thread
// against the fake Game Service, the fake chat server and the local
// service's sign-in page on loopback. The first start answers the web
// challenge by submitting the page in the real login window; the second
// signs in from the stored credentials without any page.

#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include "connection_app.hpp"
#include "live_start.hpp"

namespace {

using app::connection::ClientCommand;
using app::connection::ConnectionStage;
using app::desktop::OverlayKind;
using desktop_test::spin_until;

using connection_test::Services;
using connection_test::Start;

TEST(SignIn, ThroughTheLoginPageFirstThenFromTheStoredCredentials) {
  connection_test::prepare();
  Services services;
  {
    Start first(services);
    ASSERT_TRUE(spin_until(
        [&] { return first.login() && first.login()->web_view()->page()->title().startsWith("Sign in"); }, 3000));
    EXPECT_TRUE(first.login()->window()->isVisible());
    EXPECT_EQ(first.delegate->connection().connection_title->text(), "SIGNING IN");
    first.login()->web_view()->page()->runJavaScript(
        "document.getElementById('password').value = 'secret'; document.getElementById('sign-in').click();");
    ASSERT_TRUE(spin_until([&] { return first.signed_in(); }, 3000))
        << first.delegate->connection().connection_title->text().toStdString() << " / "
        << first.delegate->connection().connection_detail->tool_tip().toStdString();
    EXPECT_EQ(first.login(), nullptr) << "the login window closes once the game account is looked up";
    EXPECT_FALSE(first.delegate->connection().disconnect_warning_shown());
  }
  const std::size_t page_requests = services.page->requests().size();
  {
    Start second(services);
    bool login_seen = false;
    ASSERT_TRUE(spin_until(
        [&] {
          login_seen = login_seen || second.login() != nullptr;
          return second.signed_in();
        },
        3000));
    EXPECT_FALSE(login_seen);
  }
  EXPECT_EQ(services.page->requests().size(), page_requests);
  const auto seen = services.game->observed();
  ASSERT_EQ(seen.logons_with_stored_credentials.size(), 2u);
  EXPECT_FALSE(seen.logons_with_stored_credentials[0]);
  EXPECT_TRUE(seen.logons_with_stored_credentials[1]);
  EXPECT_TRUE(seen.violations.empty()) << seen.violations.front();
}

}  // namespace
