#pragma once

// The chat server's side of the resume/proof handshake as a script, and the
// failure variants, each of which changes exactly one step.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "bgs/model/bootstrap.hpp"
#include "chat_server_peer.hpp"

namespace peers {

enum class HandshakeFault {
  None,
  Rejection,         // a rejection record (error 5) in place of the configuration
  UnexpectedRoute,   // a second configuration where the proof request belongs
  BadSignature,      // one bit of the thumbprint signature flipped
  WrongServerProof,  // one bit of the server's session proof flipped
  ResumeRejected,    // the resume response refuses with error -2, wait 30
  EarlyClose,        // the connection closes after the proof response
};

// Steps: "resume-request", "configuration", "proof-request",
// "proof-response", "regulator-update", "resume-response",
// "enable-encryption". Protection is on in both directions at the end.
Script handshake_script(HandshakeFault fault = HandshakeFault::None);

// The 40-byte module ids, written down independently of the client's.
std::vector<std::uint8_t> peer_thumbprint_module_id();
std::vector<std::uint8_t> peer_session_module_id();

// A 64-byte session seed for tests.
std::vector<std::uint8_t> test_seed();

// The chat server's logon response as the bootstrap carries it, encoded
// with the codec (success, the given regions and name, refer-a-friend absent).
std::vector<std::uint8_t> front_logon_bytes(const native::protocol::Zo2NativeProtocol& protocol,
                                            std::uint8_t account_region, std::uint8_t game_account_region,
                                            std::string_view game_account_name);

// A bootstrap for a client of the peer at 127.0.0.1:<port>: account region
// 2, game-account region 1, name "TestAccount", mail "player@example.test".
bgs::model::Zo2Bootstrap test_bootstrap(const native::protocol::Zo2NativeProtocol& protocol, std::uint16_t port);

}  // namespace peers
