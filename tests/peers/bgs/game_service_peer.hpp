#pragma once

// A fake Game Service on loopback, at the level of BGS frames: a TLS
// WebSocket server that answers each request of the client from the table of
// its phase (scenario.hpp) and checks what the client sends byte for byte.
// It serves connections one after another on its own thread, remembering
// the web credentials it issued, so a second connection can log on with
// them. Beast stays inside game_service_peer.cpp; this header is plain.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scenario.hpp"

namespace peers::game_service {

// One request of the client, as the service received it.
struct SeenRequest {
  std::uint32_t service_hash = 0;
  std::uint32_t method = 0;
  std::uint32_t token = 0;
  std::string body;
};

// What the service saw, for tests to assert on. `violations` lists every
// way the client departed from the protocol; a good client leaves it empty.
struct Observed {
  int connections_ended = 0;
  std::vector<std::string> requested_subprotocols;  // one per upgrade request
  std::vector<SeenRequest> requests;
  std::vector<bool> logons_with_stored_credentials;  // per logon: accepted stored credentials
  std::vector<std::string> issued_credentials;
  int echo_replies = 0;            // correct answers to echo requests
  std::vector<std::string> pongs;  // payloads of the client's pongs
  int closes_without_status = 0;   // close frames from the client with no payload
  int pauses_begun = 0;            // pauses before an answer (a slow sign-in)
  int pauses_cut_short = 0;        // of those, ended by the client going before the answer
  std::vector<std::string> violations;
};

class GameServicePeer {
 public:
  // Any thread. Listens on the first address "localhost" resolves to, on
  // `port` (0: a port of the system's choice), and starts serving. Throws a
  // std::runtime_error when it cannot listen there.
  explicit GameServicePeer(Scenario scenario, std::uint16_t port = 0);
  // Any thread. Stops serving and joins the service's thread.
  ~GameServicePeer();
  GameServicePeer(const GameServicePeer&) = delete;
  GameServicePeer& operator=(const GameServicePeer&) = delete;

  static constexpr const char* kHost = "localhost";
  std::uint16_t port() const;

  // Any thread. What was seen so far.
  Observed observed() const;
  // Any thread. Waits, at most ten seconds, until `count` connections have
  // ended, and returns what was seen.
  Observed wait_for_connections(int count) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace peers::game_service
