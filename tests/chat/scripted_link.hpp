#pragma once

// The chat session's record seam scripted for tests, at the level of
// records: decoded records go in, the records the session writes come out
// as bytes. No socket, no peer: a test states what the server said and
// reads what the session answered.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "chat/session/live_chat.hpp"
#include "chat/session/record_link.hpp"
#include "native/model/incoming_message.hpp"
#include "native/stream/record_route.hpp"
#include "native/stream/routes.hpp"

namespace chat_test {

using Bytes = std::vector<std::uint8_t>;

// What the test and the link share: records still to come, records written.
struct LinkScript {
  std::deque<native::client::ReceivedRecord> incoming;
  std::vector<Bytes> sent;
  std::size_t buffered = 0;  // what buffered_bytes() says
  bool shut = false;
  // Set from any thread: the connection breaks, and every read and write
  // after fails.
  std::atomic<bool> broken = false;
  // Called when nothing is left to read, before the wait runs out: a test
  // holds the reader there, as a server that stays silent does.
  std::function<void()> on_wait;
  // Called on the reader's thread when the records run out, before the link
  // says whether one is ready: a test adds more there, as a server that
  // never pauses sends them.
  std::function<void()> on_drained;

  // A record of that route carrying the message.
  void push(native::stream::Route route, native::model::IncomingMessage message) {
    native::client::ReceivedRecord record;
    record.message = std::move(message);
    record.route.slot = route.slot;
    record.route.command = route.command;
    record.route.body_position = 11;
    incoming.push_back(std::move(record));
  }

  // The routes of the records written, in order, and then forgotten.
  std::vector<native::stream::Route> take_routes() {
    std::vector<native::stream::Route> routes;
    for (const Bytes& record : sent) {
      const auto route = native::stream::routing_header(record);
      EXPECT_TRUE(route && route->slot) << "a record without a slot was written";
      if (route && route->slot) routes.push_back({*route->slot, route->command});
    }
    sent.clear();
    return routes;
  }
};

class ScriptedLink final : public chat::session::RecordLink {
 public:
  explicit ScriptedLink(std::shared_ptr<LinkScript> script) : script_(std::move(script)) {}

  // With nothing left to read the wait runs out, as a read time-out does.
  error::Result<native::client::ReceivedRecord> next_record() override {
    if (script_->broken) return error::fail(error::Error::os(ECONNRESET));
    refill();
    if (script_->incoming.empty()) {
      if (script_->on_wait) script_->on_wait();
      return error::fail(error::Error::os(EAGAIN));
    }
    auto record = std::move(script_->incoming.front());
    script_->incoming.pop_front();
    return record;
  }
  error::Result<void> send_record(std::span<const std::uint8_t> record) override {
    if (script_->broken) return error::fail(error::Error::os(EPIPE));
    script_->sent.emplace_back(record.begin(), record.end());
    return {};
  }
  std::size_t buffered_bytes() const override { return script_->buffered; }
  bool record_ready() override {
    refill();
    return !script_->incoming.empty();
  }
  native::client::ReceivedRecord* record_ahead() override {
    refill();
    return script_->incoming.empty() ? nullptr : &script_->incoming.front();
  }
  void drop_ahead() override { script_->incoming.pop_front(); }
  error::Result<void> set_read_timeout(std::chrono::milliseconds) override { return {}; }
  error::Result<void> shut_down() override {
    script_->shut = true;
    return {};
  }

 private:
  void refill() {
    if (script_->incoming.empty() && script_->on_drained) script_->on_drained();
  }

  std::shared_ptr<LinkScript> script_;
};

}  // namespace chat_test
