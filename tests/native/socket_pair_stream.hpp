#pragma once

// A fixture at the level of bytes: the client's record stream over one end
// of a socket pair, the test holding the other end as the chat server. The
// client's reads time out after 200 ms, as "would block".

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include <gtest/gtest.h>

#include "native/client/native_connection.hpp"
#include "test_schema.hpp"

namespace native_test {

class SocketPairStream : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    server_ = fds[1];
    native::client::Socket client(fds[0]);
    ASSERT_TRUE(client.set_read_timeout(std::chrono::milliseconds(200)));
    connection_.emplace(protocol_, std::move(client));
  }
  void TearDown() override {
    connection_.reset();
    if (server_ >= 0) ::close(server_);
  }

  // Writes the bytes as the server, in one write.
  void write_server(std::span<const std::uint8_t> bytes) {
    ASSERT_EQ(::write(server_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  native::protocol::Zo2NativeProtocol protocol_ = generated_protocol();
  std::optional<native::client::NativeConnection> connection_;
  int server_ = -1;  // the server's end; a test may close it early and set -1
};

}  // namespace native_test
