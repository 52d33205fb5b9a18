#pragma once

// One machine's services as the local service runs them with its web
// challenge (the fake Game Service, the fake chat server and the sign-in
// page on loopback), and one start of the real program against them: its
// window and network thread, the first connection started at once. Main
// thread.

#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/connection/network_thread.hpp"
#include "app/connection/session.hpp"
#include "app/desktop/settings.hpp"
#include "app/web_auth/web_authenticator.hpp"
#include "game_service_peer.hpp"
#include "handshake_script.hpp"
#include "launched.hpp"
#include "live_chat_server.hpp"
#include "login_page.hpp"
#include "paired_scenario.hpp"
#include "peer_keys.hpp"
#include "test_pki.hpp"
#include "test_schema.hpp"

namespace connection_test {

struct Services {
  native::protocol::Zo2NativeProtocol protocol = native_test::generated_protocol();
  bgs::DeploymentSettings settings = [] {
    bgs::DeploymentSettings s = peers::test_settings();
    s.account_host = peers::web::kAccountHost;
    return s;
  }();
  peers::LiveChatServer chat;
  std::optional<peers::web::PageServer> page;
  std::optional<peers::game_service::GameServicePeer> game;

  explicit Services(peers::ServerWorld world = peers::default_world())
      : chat(protocol, settings, peers::test_seed(), std::move(world)) {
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
        std::move(state), *defaults,
        std::make_unique<desktop_test::FakeUpdater>(log, false, std::vector<std::string>{}));
    delegate->did_finish_launching(&desktop_test::app());
  }
  // As closing the window does: Shutdown, then the network thread ends.
  ~Start() {
    auto& s = delegate->state();
    s.poll_timer->stop();
    (void)s.commands.send(app::connection::ClientCommand::Shutdown{});
    desktop_test::spin_until([&] {
      auto event = s.events.borrow_mut()->try_recv();
      return !event && event.error() == app::connection::TryRecvError::Disconnected;
    });
    delete s.window.get();
  }

  app::web_auth::WebAuthenticator* login() {
    return dynamic_cast<app::web_auth::WebAuthenticator*>(delegate->state().web_login.borrow()->get());
  }
  bool signed_in() {
    const auto& s = delegate->state();
    const auto& overlay = s.overlay(app::desktop::OverlayKind::Connection);
    return s.stage == app::connection::ConnectionStage::Connected && overlay.overlay->hidden();
  }
};

}  // namespace connection_test
