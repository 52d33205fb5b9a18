#pragma once

// The fake Game Service's scenario for a client that goes on to the fake
// chat server: its bootstrap names the chat server's loopback port and
// carries the chat server's session seed and a logon response the client
// accepts.

#include <cstdint>

#include "native/protocol/zo2_native_protocol.hpp"
#include "scenario.hpp"

namespace peers {

// The standard scenario with that bootstrap. Any thread.
game_service::Scenario paired_scenario(const bgs::DeploymentSettings& settings,
                                       const native::protocol::Zo2NativeProtocol& protocol, std::uint16_t chat_port);

// Rebuilds the bootstrap answer after a test changed the account.
void refresh_bootstrap(game_service::Scenario& scenario);

}  // namespace peers
