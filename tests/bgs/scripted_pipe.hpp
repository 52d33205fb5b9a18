#pragma once

// A test double at the frame level: the frames the "server" sends are
// queued in a script, and every frame the client sends is recorded as the
// exact message bytes a socket would put on the wire (`bgs::encode_frame`).

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bgs/client/frame_pipe.hpp"
#include "bgs/client/services.hpp"
#include "bgs/frame.hpp"

namespace bgs_test {

struct PipeScript {
  std::deque<error::Result<bgs::BgsFrame>> incoming;
  std::vector<bgs::model::SecretBuffer> sent;
  int close_calls = 0;
  std::optional<error::Error> close_error;

  void push(bgs::protocol::Header header, const std::string& body = {}) {
    incoming.emplace_back(bgs::BgsFrame{std::move(header), bgs::model::SecretBuffer(body.begin(), body.end())});
  }
  void push_error(error::Error e) { incoming.emplace_back(std::unexpected(std::move(e))); }

  // The answer to a request: service_id 254 and its token.
  void response(std::uint32_t token, const std::string& body = {}, std::optional<std::uint32_t> status = std::nullopt) {
    bgs::protocol::Header h;
    h.service_id = bgs::client::kResponseServiceId;
    h.token = token;
    h.status = status;
    push(std::move(h), body);
  }
  // A request of the server (callback or echo).
  void request(std::optional<std::uint32_t> service_hash, std::optional<std::uint32_t> method, std::uint32_t token,
               const std::string& body = {}) {
    bgs::protocol::Header h;
    h.service_hash = service_hash;
    h.method_id = method;
    h.token = token;
    push(std::move(h), body);
  }
  void echo(std::uint32_t token, const std::string& body = {}) {
    request(bgs::client::kConnectionService, bgs::client::kEchoMethod, token, body);
  }
};

class ScriptedPipe : public bgs::client::FramePipe {
 public:
  explicit ScriptedPipe(std::shared_ptr<PipeScript> script) : script_(std::move(script)) {}

  error::Result<void> send_bgs(const bgs::protocol::Header& header, std::span<const std::uint8_t> body) override {
    auto message = bgs::encode_frame(header, body);
    if (!message) return std::unexpected(message.error());
    script_->sent.push_back(std::move(*message));
    return {};
  }

  // An exhausted script stands for a server that stays silent until the
  // socket's time-out.
  error::Result<bgs::BgsFrame> receive_bgs() override {
    if (script_->incoming.empty()) {
      return std::unexpected(error::Error::websocket("The socket was closed due to a timeout"));
    }
    auto next = std::move(script_->incoming.front());
    script_->incoming.pop_front();
    return next;
  }

  error::Result<void> close() override {
    ++script_->close_calls;
    if (script_->close_error) return std::unexpected(*script_->close_error);
    return {};
  }

 private:
  std::shared_ptr<PipeScript> script_;
};

}  // namespace bgs_test
