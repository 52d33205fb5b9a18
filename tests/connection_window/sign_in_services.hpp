#pragma once

// The servers of one machine, as the local service runs them with its web
// challenge: the fake Game Service, its sign-in page and the fake chat
// server answering from `world`, all on loopback in this process.

#include <optional>
#include <string>
#include <utility>

#include "app/connection/session_options.hpp"
#include "game_service_peer.hpp"
#include "handshake_script.hpp"
#include "live_chat_server.hpp"
#include "login_page.hpp"
#include "paired_scenario.hpp"
#include "peer_keys.hpp"
#include "test_pki.hpp"
#include "test_schema.hpp"

namespace connection_test {

struct SignInServices {
  native::protocol::Zo2NativeProtocol protocol = native_test::generated_protocol();
  bgs::DeploymentSettings settings = [] {
    bgs::DeploymentSettings s = peers::test_settings();
    s.account_host = peers::web::kAccountHost;
    return s;
  }();
  peers::LiveChatServer chat;
  std::optional<peers::web::PageServer> page;
  std::optional<peers::game_service::GameServicePeer> game;

  explicit SignInServices(peers::ServerWorld world = peers::default_world())
      : chat(protocol, settings, peers::test_seed(), std::move(world)) {
    auto scenario = peers::paired_scenario(settings, protocol, chat.port());
    page.emplace(peers::web::login_page(scenario.ticket),
                 peers::game_service::TestPki::instance().issue(std::string("DNS:") + peers::web::kLoginHost));
    peers::game_service::point_challenge_at(scenario, peers::web::login_page_address(page->port()));
    game.emplace(std::move(scenario));
  }

  // What the client needs to reach them.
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

}  // namespace connection_test
