#pragma once

// The fake chat server as a long-running service, at the level of records:
// it accepts any number of clients on loopback, each on a thread of its
// own, runs the handshake, sends the toon list and then answers every
// request from the responder's table for as long as the client stays. What
// a test or a simulation pushes goes to every client in session between
// requests. Used by the end-to-end tests, the local service and the
// benchmark.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bgs/deployment_settings.hpp"
#include "native/protocol/zo2_native_protocol.hpp"
#include "responder.hpp"
#include "server_world.hpp"

namespace peers {

// Builds the records of one push from the protocol and the world.
using PushBuild =
    std::function<error::Result<std::vector<Bytes>>(const native::protocol::Zo2NativeProtocol&, const ServerWorld&)>;

// Builds the records of a push into one channel, given the index at which
// the client holds it.
using ChannelPushBuild = std::function<error::Result<std::vector<Bytes>>(const native::protocol::Zo2NativeProtocol&,
                                                                         const ServerWorld&, std::uint8_t slot)>;

class LiveChatServer {
 public:
  // Any thread. Listens on 127.0.0.1 at `port` (0: the system's choice) and
  // starts accepting. `seed` is the 64-byte session key the bootstraps
  // carry.
  LiveChatServer(native::protocol::Zo2NativeProtocol protocol, bgs::DeploymentSettings settings,
                 std::vector<std::uint8_t> seed, ServerWorld world = default_world(), std::uint16_t port = 0);
  // Any thread. Closes every connection and joins every thread.
  ~LiveChatServer();
  LiveChatServer(const LiveChatServer&) = delete;
  LiveChatServer& operator=(const LiveChatServer&) = delete;

  std::uint16_t port() const;
  const native::protocol::Zo2NativeProtocol& protocol() const;

  // Any thread. Queues records for every client that has passed the
  // handshake; each client's thread writes them, in one write per push,
  // before it reads its next request.
  void push(PushBuild build);
  // Any thread. As push, but only for the clients that hold the channel of
  // that index when their thread comes to write the records.
  void push_to_channel(std::uint8_t slot, PushBuild build);
  // Any thread. As push, but only for the clients that hold that channel
  // when their thread comes to write the records, each at its own index.
  void push_to_channel(const ChannelKey& channel, ChannelPushBuild build);
  // Any thread. Closes every client connection at once, without a word.
  void drop_connections();
  // Any thread. Lists the club among the toon's clubs to every client that
  // connects from now on (one in session lists the clubs it accepted).
  void add_toon_club(records::ClubEntry club);

  // Any thread. The requests of every client so far, in arrival order
  // within each client, clients in the order they connected.
  std::vector<ClientRequest> requests() const;
  // One thread at a time. The requests that arrived since the last call,
  // each client's in arrival order: what a simulation reacts to.
  std::vector<ClientRequest> take_requests();
  // Any thread. Waits at most `limit` until `count` requests named `name`
  // have arrived from all clients together; true when they have.
  bool wait_for_requests(std::string_view name, std::size_t count, std::chrono::milliseconds limit) const;
  // Any thread. Clients whose handshake has passed, and clients gone.
  int sessions_started() const;
  int sessions_ended() const;
  // Any thread. Waits at most `limit` for that many ended sessions.
  bool wait_for_ended(int count, std::chrono::milliseconds limit) const;
  // Any thread. How each client that failed went wrong (a client that
  // simply goes away is no failure).
  std::vector<std::string> failures() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace peers
