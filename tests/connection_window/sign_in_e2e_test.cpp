// A user's sign-in end to end: the real window and its network thread
// against the fake Game Service, the fake chat server and the local
// service's sign-in page on loopback. The first start answers the web
// challenge by submitting the page in the real login window; the second
// signs in from the stored credentials without any page.

#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/connection/network_thread.hpp"
#include "app/connection/session.hpp"
#include "app/desktop/settings.hpp"
#include "connection_app.hpp"
#include "game_service_peer.hpp"
#include "handshake_script.hpp"
#include "launched.hpp"
#include "live_chat_server.hpp"
#include "login_page.hpp"
#include "paired_scenario.hpp"
#include "peer_keys.hpp"
#include "test_pki.hpp"
#include "test_schema.hpp"

namespace {

using app::connection::ClientCommand;
using app::connection::ConnectionStage;
using app::desktop::OverlayKind;
using desktop_test::spin_until;

// The servers of one machine, as the local service runs them with its web
// challenge.
struct Services {
  native::protocol::Zo2NativeProtocol protocol = native_test::generated_protocol();
  bgs::DeploymentSettings settings = [] {
    bgs::DeploymentSettings s = peers::test_settings();
    s.account_host = peers::web::kAccountHost;
    return s;
  }();
  peers::LiveChatServer chat{protocol, settings, peers::test_seed()};
  std::optional<peers::web::PageServer> page;
  std::optional<peers::game_service::GameServicePeer> game;

  Services() {
    auto scenario = peers::paired_scenario(settings, protocol, chat.port());
    page.emplace(peers::web::login_page(scenario.ticket),
                 peers::game_service::TestPki::instance().issue(std::string("DNS:") + peers::web::kLoginHost));
    peers::game_service::point_challenge_at(scenario, peers::web::login_page_address(page->port()));
    game.emplace(std::move(scenario));
  }

  app::connection::SessionOptions options() const {
    app::connection::SessionOptions o;
    o.settings = settings;
    o.settings.regional_host = peers::game_service::GameServicePeer::kHost;
    o.settings.regional_port = game->port();
    app::connection::MetadataSearch search;
    search.build_metadata = VALTRICE_BUILD_METADATA_PATH;
    o.metadata_search = search;
    return o;
  }
};

// One start of the program: its window and network thread, the first
// connection started at once (no updater).
struct Start {
  QTemporaryDir dir;
  std::unique_ptr<app::desktop::SettingsDefaults> defaults;
  std::unique_ptr<app::desktop::AppDelegate> delegate;

  explicit Start(const Services& services) {
    defaults = std::make_unique<app::desktop::SettingsDefaults>(dir.filePath("v.conf"));
    auto state = std::make_unique<app::desktop::AppDelegateState>();
    auto ends = app::connection::spawn_client(app::connection::session_runner(services.options()));
    state->commands = std::move(ends.commands);
    *state->events.borrow_mut() = std::move(ends.events);
    *state->tabs.borrow_mut() = app::desktop::restore_open_channels(*defaults, "1:00 PM");
    auto log = std::make_shared<desktop_test::FakeUpdater::Log>();
    delegate = std::make_unique<app::desktop::AppDelegate>(
        std::move(state), *defaults, std::make_unique<desktop_test::FakeUpdater>(log, false, std::vector<std::string>{}));
    delegate->did_finish_launching(&desktop_test::app());
  }
  // As closing the window does: Shutdown, then the network thread ends.
  ~Start() {
    auto& s = delegate->state();
    s.poll_timer->stop();
    (void)s.commands.send(ClientCommand::Shutdown{});
    spin_until([&] {
      auto event = s.events.borrow_mut()->try_recv();
      return !event && event.error() == app::connection::TryRecvError::Disconnected;
    });
    delete s.window.get();
  }

  app::web_auth::WebAuthenticator* login() { return delegate->state().web_login.borrow()->get(); }
  bool signed_in() {
    const auto& s = delegate->state();
    const auto& overlay = s.overlay(OverlayKind::Connection);
    return s.stage == ConnectionStage::Connected && overlay.overlay->hidden();
  }
};

TEST(SignIn, ThroughTheLoginPageFirstThenFromTheStoredCredentials) {
  connection_test::prepare();
  Services services;
  {
    Start first(services);
    ASSERT_TRUE(spin_until(
        [&] { return first.login() && first.login()->web_view()->page()->title().startsWith("Sign in"); }, 3000));
    EXPECT_TRUE(first.login()->window()->isVisible());
    EXPECT_EQ(first.delegate->state().connection_title->text(), "SIGNING IN");
    first.login()->web_view()->page()->runJavaScript(
        "document.getElementById('password').value = 'secret'; document.getElementById('sign-in').click();");
    ASSERT_TRUE(spin_until([&] { return first.signed_in(); }, 3000))
        << first.delegate->state().connection_title->text().toStdString() << " / "
        << first.delegate->state().connection_detail->tool_tip().toStdString();
    EXPECT_EQ(first.login(), nullptr) << "the login window closes once the game account is looked up";
    EXPECT_FALSE(first.delegate->state().disconnect_warning_shown);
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
