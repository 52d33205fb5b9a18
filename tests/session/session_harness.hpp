#pragma once

// The whole client against both fake servers on loopback: the fake Game
// Service (TLS WebSocket, test authority) and the fake chat server as a
// service, with the session on its own network thread and the test acting
// as the window: it sends commands and reads events. HOME is a fresh
// folder for the credential file.

#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/connection/network_thread.hpp"
#include "app/connection/session.hpp"
#include "error/try.hpp"
#include "friend_records.hpp"
#include "game_service_peer.hpp"
#include "handshake_script.hpp"
#include "live_chat_server.hpp"
#include "paired_scenario.hpp"
#include "chat/chat_records_debug.hpp"
#include "native/model/debug_form.hpp"
#include "peer_keys.hpp"
#include "scenario.hpp"
#include "temp_home.hpp"
#include "test_pki.hpp"
#include "test_schema.hpp"

namespace session_test {

using namespace std::chrono_literals;
using app::connection::ClientCommand;
using app::connection::ClientEvent;
using app::connection::ConnectionStage;
using chat::ChatChannel;
using chat::ChatEvent;

// A compact text of an event for assertions and failure reports:
// "stage 3", "web-login", "notice: …", "failure: …", or the chat event's
// debug form.
inline std::string describe(const ClientEvent& event) {
  if (const auto* stage = event.as<ClientEvent::Stage>())
    return fmt::format("stage {}", static_cast<int>(stage->stage));
  if (event.as<ClientEvent::WebLogin>()) return "web-login";
  if (const auto* notice = event.as<ClientEvent::Notice>()) return "notice: " + notice->text;
  if (const auto* failure = event.as<ClientEvent::Failure>()) return "failure: " + failure->text;
  return native::model::debug_text(event.as<ClientEvent::Chat>()->event);
}

class SessionHarness : public ::testing::Test {
 protected:
  SessionHarness() {
    ::signal(SIGPIPE, SIG_IGN);
    peers::game_service::trust_test_authority();
  }

  ~SessionHarness() override { stop_client(); }

  // Starts both servers (the scenario edited by `edit`) and the client's
  // network thread. Call once per test, before any command.
  void start(const std::function<void(peers::game_service::Scenario&)>& edit = {},
             const std::function<void(app::connection::SessionOptions&)>& edit_options = {}) {
    chat_.emplace(protocol_, settings_, peers::test_seed(), world);
    auto scenario = peers::paired_scenario(settings_, protocol_, chat_->port());
    if (edit) edit(scenario);
    ticket = scenario.ticket;
    game_.emplace(std::move(scenario));
    app::connection::SessionOptions options;
    options.settings = settings_;
    options.settings.regional_host = peers::game_service::GameServicePeer::kHost;
    options.settings.regional_port = game_->port();
    app::connection::MetadataSearch search;
    search.build_metadata = native_test::generated_blob_path();
    options.metadata_search = search;
    if (edit_options) edit_options(options);
    client_.emplace(app::connection::spawn_client(app::connection::session_runner(std::move(options))));
  }

  void send(ClientCommand command) { ASSERT_TRUE(client_->commands.send(std::move(command))); }
  void connect(std::vector<ChatChannel> channels = {}, bool fresh = false) {
    send(ClientCommand::Connect{std::move(channels), fresh});
  }

  // The next event, waiting at most `limit`; none when nothing came.
  std::optional<ClientEvent> next(std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
      auto event = client_->events.try_recv();
      if (event) {
        seen.push_back(describe(*event));
        return std::move(*event);
      }
      if (event.error() == app::connection::TryRecvError::Disconnected) return std::nullopt;
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(2ms);
    }
  }

  // Events up to and including the first one `stop` accepts; fails the
  // test when none comes in time.
  std::vector<ClientEvent> until(const std::function<bool(const ClientEvent&)>& stop,
                                 std::chrono::milliseconds limit = 30s) {
    std::vector<ClientEvent> got;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      auto event = next(std::max(left, 1ms));
      if (!event) {
        ADD_FAILURE() << "no awaited event; seen so far:\n" << seen_text();
        return got;
      }
      const bool last = stop(*event);
      got.push_back(std::move(*event));
      if (last) return got;
    }
  }

  std::vector<ClientEvent> until_stage(ConnectionStage stage, std::chrono::milliseconds limit = 30s) {
    return until(
        [stage](const ClientEvent& e) {
          const auto* s = e.as<ClientEvent::Stage>();
          return s != nullptr && s->stage == stage;
        },
        limit);
  }

  // The first chat event of that kind, skipping any other chat event.
  template <class Kind>
  std::optional<Kind> next_chat(std::chrono::milliseconds limit = 20s) {
    std::optional<Kind> found;
    until(
        [&](const ClientEvent& e) {
          const auto* chat = e.as<ClientEvent::Chat>();
          if (chat == nullptr) return true;  // anything else is a surprise the caller sees
          if (const auto* kind = chat->event.as<Kind>()) found = *kind;
          return found.has_value();
        },
        limit);
    return found;
  }

  // Answers the web challenge that `event` carries with the login page's ticket.
  void answer_web_login(ClientEvent& event) {
    auto* login = event.as<ClientEvent::WebLogin>();
    ASSERT_NE(login, nullptr);
    auto secret = bgs::model::SecretBytes::make(bgs::model::SecretBuffer(ticket.begin(), ticket.end()));
    ASSERT_TRUE(secret);
    ASSERT_TRUE(std::move(login->reply).send(std::move(*secret)));
  }

  // Connects and goes through the web challenge when one comes; returns the
  // events up to stage 5.
  std::vector<ClientEvent> connect_through(std::vector<ChatChannel> channels = {}) {
    connect(std::move(channels));
    std::vector<ClientEvent> all;
    while (true) {
      auto part = until([](const ClientEvent& e) {
        const auto* s = e.as<ClientEvent::Stage>();
        return e.as<ClientEvent::WebLogin>() || e.as<ClientEvent::Failure>() ||
               (s != nullptr && s->stage == ConnectionStage::Connected);
      });
      if (part.empty()) return all;
      ClientEvent& last = part.back();
      if (last.as<ClientEvent::WebLogin>()) answer_web_login(last);
      const bool done = !last.as<ClientEvent::WebLogin>();
      for (auto& e : part) all.push_back(std::move(e));
      if (done) return all;
    }
  }

  // The window's command sender goes away.
  void drop_command_sender() { client_->commands = {}; }

  // Ends the network thread (Shutdown while idle, or twice while in a
  // session) and waits until it has let go of its event sender.
  void stop_client() {
    if (!client_) return;
    (void)client_->commands.send(ClientCommand::Shutdown{});
    (void)client_->commands.send(ClientCommand::Shutdown{});
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      auto event = client_->events.try_recv();
      if (!event && event.error() == app::connection::TryRecvError::Disconnected) break;
      if (!event) std::this_thread::sleep_for(2ms);
    }
    client_.reset();
  }

  std::string seen_text() const {
    std::string out;
    for (const auto& line : seen) out += "  " + line + "\n";
    return out;
  }

  peers::game_service::GameServicePeer& game() { return *game_; }
  peers::LiveChatServer& chat_server() { return *chat_; }

  chat_test::TempHome home;
  native::protocol::Zo2NativeProtocol protocol_ = native_test::generated_protocol();
  bgs::DeploymentSettings settings_ = peers::test_settings();
  peers::ServerWorld world = peers::default_world();
  std::string ticket;
  std::vector<std::string> seen;

 private:
  std::optional<peers::LiveChatServer> chat_;
  std::optional<peers::game_service::GameServicePeer> game_;
  std::optional<app::connection::ClientEnds> client_;
};

// Records the server sends unprompted, as one push.
inline peers::PushBuild records_of(
    std::function<std::vector<error::Result<peers::Bytes>>(const native::protocol::Zo2NativeProtocol&)> build) {
  return [build = std::move(build)](const native::protocol::Zo2NativeProtocol& p,
                                    const peers::ServerWorld&) -> error::Result<std::vector<peers::Bytes>> {
    std::vector<peers::Bytes> out;
    for (auto& record : build(p)) out.push_back(TRY(record));
    return out;
  };
}

// The whole friends list as one page with one friend, account 1001 named
// "Alice#2", as one push.
inline peers::PushBuild alice_as_friend() {
  return records_of([](const native::protocol::Zo2NativeProtocol& p) {
    namespace model = native::model;
    peers::records::FriendRecord alice{model::FriendOperation::Add,
                                       peers::records::FriendRecord::Container::Account,
                                       model::FriendAccount{1001},
                                       "Alice#2",
                                       std::nullopt,
                                       std::nullopt,
                                       std::nullopt,
                                       std::nullopt};
    return std::vector<error::Result<peers::Bytes>>{peers::records::friends_page(p, {alice}, true)};
  });
}

inline const chat::ChatFriend* friend_named(const ChatEvent::Friends& list, std::string_view name) {
  for (const auto& f : list.friends) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// The stages among `events`, in order.
inline std::vector<int> stages_of(const std::vector<ClientEvent>& events) {
  std::vector<int> out;
  for (const auto& e : events) {
    if (const auto* s = e.as<ClientEvent::Stage>()) out.push_back(static_cast<int>(s->stage));
  }
  return out;
}

}  // namespace session_test
