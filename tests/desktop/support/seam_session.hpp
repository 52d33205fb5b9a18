#pragma once

// A chat session of one connection over its record seam, for the window's
// tests that feed it from the real session: established in the public
// channel 1033 (slot 0) with the presence fields announced, its clock
// standing still unless the test moves it. The test pushes the server's
// records and drains the events.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "chat/session/live_chat.hpp"
#include "chat_session_script.hpp"
#include "peer_keys.hpp"
#include "scripted_link.hpp"
#include "social_records.hpp"
#include "test_schema.hpp"

namespace desktop_test {

struct SeamSession {
  std::shared_ptr<chat_test::LinkScript> script = std::make_shared<chat_test::LinkScript>();
  const native::protocol::Zo2NativeProtocol protocol = native_test::generated_protocol();
  std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
  std::optional<chat::session::LiveChat> chat;

  SeamSession() {
    using native::model::IncomingKind;
    for (auto& record : peers::one_channel_establishment()) script->push(record.route, std::move(record.message));
    chat::session::SessionEnvironment environment{
        [this] { return now; }, [] { return std::chrono::system_clock::time_point{}; }, [] { return 500u; }};
    auto established =
        chat::session::LiveChat::establish(std::make_unique<chat_test::ScriptedLink>(script), protocol,
                                           chat::ChatChannel::Public{1033}, peers::test_settings(), environment);
    EXPECT_TRUE(established) << established.error().message();
    if (established) chat.emplace(std::move(established->session));
    script->push(native::stream::routes::kPresenceFields,
                 native::model::make_incoming<IncomingKind::PresenceFields>(peers::presence_field_set()));
  }

  // Every record waiting read and every event queued handed out, the
  // events kept; `after_each` runs after each event, while what the
  // session wrote for it is still in the script (a server answering what
  // it was asked), and what is left written is then forgotten.
  std::vector<chat::ChatEvent> drain(const std::function<void()>& after_each = {}) {
    std::vector<chat::ChatEvent> events;
    while (chat && (chat->queued_events() > 0 || !script->incoming.empty())) {
      auto event = chat->receive();
      EXPECT_TRUE(event) << event.error().message();
      if (!event) break;
      events.push_back(std::move(*event));
      if (after_each) after_each();
    }
    script->sent.clear();
    return events;
  }
};

}  // namespace desktop_test
