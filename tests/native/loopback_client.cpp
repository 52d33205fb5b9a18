/*
 * Connects to the endpoint that the test bootstrap names for the given port and runs the client
 * handshake there: the bootstrap supplies the game account region and the address, the connected
 * socket moves into the connection, and the handshake runs over that connection.
 */
#include "loopback_client.hpp"

#include <chrono>

#include <gtest/gtest.h>

#include "handshake_script.hpp"
#include "native/client/handshake.hpp"

namespace native_test {

using namespace std::chrono_literals;

LoopbackClient connect_and_handshake(const native::protocol::Zo2NativeProtocol& protocol, std::uint16_t port,
                                     const bgs::DeploymentSettings& settings) {
  const auto bootstrap = peers::test_bootstrap(protocol, port);
  auto front = protocol.decode_front_logon_response(bootstrap);
  EXPECT_TRUE(front) << front.error().message();
  auto endpoint = bootstrap.endpoint(1119);
  EXPECT_TRUE(endpoint);
  auto socket = native::client::connect(endpoint->host, endpoint->port, 5s);
  EXPECT_TRUE(socket) << socket.error().message();
  EXPECT_TRUE(socket->set_read_timeout(10s));
  EXPECT_TRUE(socket->set_write_timeout(10s));
  EXPECT_TRUE(socket->set_nodelay());
  // Taken here because the socket is moved into the connection before the handshake uses this
  // text.
  auto peer_address = socket->peer_address_text();
  EXPECT_TRUE(peer_address);
  LoopbackClient client;
  client.connection.emplace(protocol, std::move(*socket));
  // The result is returned unchecked, so a caller may also expect a failure.
  client.handshake =
      native::client::run_handshake(*client.connection, bootstrap, front->game_account_region, *peer_address, settings);
  return client;
}

}  // namespace native_test
