#pragma once

// A chat session against the fake chat server on loopback, through the
// handshake and the encrypted stream, with clocks and random numbers the
// test sets. The session runs on the test's thread; the peer on its own.

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "chat/chat_records_debug.hpp"
#include "chat/session/live_chat.hpp"
#include "chat_session_script.hpp"
#include "error/try.hpp"
#include "handshake_script.hpp"
#include "loopback_client.hpp"
#include "peer_keys.hpp"
#include "test_schema.hpp"

namespace chat_test {

// Time and chance under the test's control. Test thread only.
struct TestEnvironment {
  std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
  std::chrono::system_clock::time_point wall{std::chrono::hours(480000)};
  // Drawn first to last; then 1000, 1001, ...
  std::deque<std::uint32_t> randoms;
  std::uint32_t next = 1000;

  std::uint32_t draw() {
    if (randoms.empty()) return next++;
    const auto value = randoms.front();
    randoms.pop_front();
    return value;
  }
};

class LoopbackSession : public ::testing::Test {
 protected:
  LoopbackSession() { ::signal(SIGPIPE, SIG_IGN); }

  // Starts the peer with `script`, connects, runs the handshake and
  // establishes the session with `first`.
  error::Result<chat::session::LiveChat::Established> establish(peers::Script script, chat::ChatChannel first) {
    peer_.emplace(protocol_, settings_, peers::test_seed(), std::move(script));
    auto client = native_test::connect_and_handshake(protocol_, peer_->port(), settings_);
    TRY(client.handshake);
    chat::session::SessionEnvironment environment{[e = env] { return e->now; }, [e = env] { return e->wall; },
                                                  [e = env] { return e->draw(); }};
    return chat::session::LiveChat::establish(std::move(*client.connection), std::move(first), settings_,
                                              std::move(environment));
  }

  // Establishes with the standard script extended by `extend`, and fails
  // the test when that does not work.
  std::optional<chat::session::LiveChat> start(const std::function<void(peers::Script&)>& extend,
                                               chat::ChatChannel first = chat::ChatChannel::Public{1033}) {
    auto script = peers::chat_session_script(log, content);
    extend(script);
    auto established = establish(std::move(script), std::move(first));
    if (!established) {
      ADD_FAILURE() << "establishment failed: " << established.error().message();
      return std::nullopt;
    }
    first_events = std::move(established->events);
    return std::move(established->session);
  }

  // A test that stopped early still shows where the peer stood.
  void TearDown() override {
    if (!peer_) return;
    if (auto finished = peer_->finish(); !finished) {
      std::fprintf(stderr, "fake chat server: %s\n", finished.error().message().c_str());
    }
  }

  // The peer's verdict on its script.
  void expect_peer_done() {
    auto finished = peer_->finish();
    EXPECT_TRUE(finished) << finished.error().message();
  }

  native::protocol::Zo2NativeProtocol protocol_ = native_test::generated_protocol();
  bgs::DeploymentSettings settings_ = peers::test_settings();
  std::shared_ptr<TestEnvironment> env = std::make_shared<TestEnvironment>();
  std::shared_ptr<peers::ChatLog> log = std::make_shared<peers::ChatLog>();
  peers::ChatSessionContent content;
  std::vector<chat::ChatEvent> first_events;
  std::optional<peers::ChatServerPeer> peer_;
};

// The next event of the session; a failure of the pass fails the test.
inline chat::ChatEvent next_event(chat::session::LiveChat& chat) {
  auto event = chat.receive();
  if (!event) {
    ADD_FAILURE() << "receive failed: " << event.error().message();
    return chat::ChatEvent::Idle{std::nullopt, 0};
  }
  return std::move(*event);
}

inline std::string text_of(const chat::ChatEvent& event) { return native::model::debug_text(event); }

}  // namespace chat_test

namespace chat {
// Failure reports show events in their debug form.
inline void PrintTo(const ChatEvent& event, std::ostream* out) { *out << native::model::debug_text(event); }
}  // namespace chat
