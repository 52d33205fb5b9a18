#pragma once

// One machine's services as the local service runs them with its web
// challenge (the fake Game Service, the fake chat server and the sign-in
// page on loopback), and one start of the real program against them: its
// window and network thread, the first connection started at once. Main
// thread.

#include <QTemporaryDir>

#include <chrono>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/connection/network_thread.hpp"
#include "app/connection/session.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/store/settings.hpp"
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

// How the service signs a client in, as the local service's switches say:
// with the web challenge (else every logon goes straight on), and slowly
// (each logon waits that long first).
struct SignIn {
  bool web_challenge = true;
  std::chrono::milliseconds slow{0};
};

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

  explicit Services(peers::ServerWorld world = peers::default_world(), SignIn sign_in = {})
      : chat(protocol, settings, peers::test_seed(), std::move(world)) {
    auto scenario = peers::paired_scenario(settings, protocol, chat.port());
    if (sign_in.web_challenge) {
      page.emplace(peers::web::login_page(scenario.ticket),
                   peers::game_service::TestPki::instance().issue(std::string("DNS:") + peers::web::kLoginHost));
      peers::game_service::point_challenge_at(scenario, peers::web::login_page_address(page->port()));
    } else {
      scenario.challenge_logon = scenario.stored_logon;
    }
    peers::game_service::slow_sign_in(scenario, sign_in.slow);
    game.emplace(std::move(scenario));
  }

  app::connection::SessionOptions options() const {
    app::connection::SessionOptions o;
    o.settings = settings;
    o.settings.regional_host = peers::game_service::GameServicePeer::kHost;
    o.settings.regional_port = game->port();
    app::connection::MetadataSearch search;
    search.build_metadata = native_test::generated_blob_path();
    o.metadata_search = search;
    return o;
  }
};

struct Start {
  QTemporaryDir dir;
  std::unique_ptr<app::desktop::SettingsDefaults> defaults;
  std::unique_ptr<app::desktop::AppDelegate> delegate;
  // Relayed: the network thread's events reach the window only through
  // `relay_one`, one at a time, so that a test reads the window after each.
  app::connection::EventReceiver network_events;
  app::connection::EventSender relay;
  bool relayed = false;

  explicit Start(const Services& services, bool relay_events = false)
      : Start(app::connection::session_runner(services.options()), relay_events) {}

  Start(app::connection::SessionRunner sessions, bool relay_events) : relayed(relay_events) {
    defaults = std::make_unique<app::desktop::SettingsDefaults>(dir.filePath("v.conf"));
    auto state = std::make_unique<app::desktop::AppDelegateState>();
    auto ends = app::connection::spawn_client(std::move(sessions));
    state->commands = std::move(ends.commands);
    if (relayed) {
      auto [to_window, window_events] = app::connection::thread_queue<app::connection::ClientEvent>();
      network_events = std::move(ends.events);
      relay = std::move(to_window);
      *state->events.borrow_mut() = std::move(window_events);
    } else {
      *state->events.borrow_mut() = std::move(ends.events);
    }
    *state->model.tabs_cell().borrow_mut() = app::desktop::restore_open_channels(*defaults, "1:00 PM");
    auto log = std::make_shared<desktop_test::FakeUpdater::Log>();
    delegate = std::make_unique<app::desktop::AppDelegate>(
        std::move(state), *defaults,
        std::make_unique<desktop_test::FakeUpdater>(log, false, std::vector<std::string>{}));
    delegate->did_finish_launching(&desktop_test::app());
  }
  // As closing the window does: Shutdown (a second one for a session that
  // still runs), then the network thread ends.
  ~Start() {
    auto& s = delegate->state();
    s.poll_timer->stop();
    (void)s.commands.send(app::connection::ClientCommand::Shutdown{});
    (void)s.commands.send(app::connection::ClientCommand::Shutdown{});
    desktop_test::spin_until(
        [&] {
          auto& events = relayed ? network_events : *s.events.borrow_mut();
          auto event = events.try_recv();
          return !event && event.error() == app::connection::TryRecvError::Disconnected;
        },
        3000);
    delete s.window.get();
  }

  // Hands the network thread's next event to the window and applies it;
  // says which it was ("stage 3", "web login", "chat", "notice",
  // "failure"), or nothing when none waits.
  std::optional<std::string> relay_one() {
    auto event = network_events.try_recv();
    if (!event) return std::nullopt;
    std::string kind = "chat";
    if (const auto* stage = event->as<app::connection::ClientEvent::Stage>()) {
      kind = "stage " + std::to_string(int(stage->stage));
    } else if (event->as<app::connection::ClientEvent::WebLogin>()) {
      kind = "web login";
    } else if (event->as<app::connection::ClientEvent::Notice>()) {
      kind = "notice";
    } else if (event->as<app::connection::ClientEvent::Failure>()) {
      kind = "failure";
    }
    (void)relay.send(std::move(*event));
    delegate->pump().tick();
    return kind;
  }

  app::web_auth::WebAuthenticator* login() {
    return dynamic_cast<app::web_auth::WebAuthenticator*>(delegate->web_login().login());
  }
  bool signed_in() {
    const auto& s = delegate->state();
    const auto& overlay = delegate->overlays().views(app::desktop::OverlayKind::Connection);
    return s.model.stage() == app::connection::ConnectionStage::Connected && overlay.overlay->hidden();
  }
};

}  // namespace connection_test
