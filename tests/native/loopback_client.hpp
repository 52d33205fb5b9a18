#pragma once

// A client of the fake chat server on loopback: connect and run the
// handshake as the session driver does.

#include <cstdint>
#include <optional>

#include "bgs/deployment_settings.hpp"
#include "error/error.hpp"
#include "native/client/native_connection.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace native_test {

struct LoopbackClient {
  std::optional<native::client::NativeConnection> connection;
  error::Result<void> handshake;
};

LoopbackClient connect_and_handshake(const native::protocol::Zo2NativeProtocol& protocol, std::uint16_t port,
                                     const bgs::DeploymentSettings& settings);

}  // namespace native_test
