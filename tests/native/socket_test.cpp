// The chat server's TCP connection as one step: the name is resolved within
// the step's deadline, a name service that never answers included, and the
// addresses found are tried in order.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "native/client/socket.hpp"

namespace {

using std::chrono::milliseconds;

// A listening socket on the IPv4 loopback address; connections wait in its
// backlog.
struct Listener {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::uint16_t port = 0;
  Listener() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(fd, 4), 0);
    socklen_t len = sizeof a;
    EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    port = ntohs(a.sin_port);
  }
  ~Listener() { ::close(fd); }
};

wire::ResolvedAddress loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  wire::ResolvedAddress r;
  r.family = AF_INET;
  r.socket_type = SOCK_STREAM;
  std::memcpy(&r.address, &a, sizeof a);
  r.length = sizeof a;
  return r;
}

TEST(NativeSocket, ResolvesTheNameWithinTheStepsDeadline) {
  Listener listener;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  const wire::NameResolver stuck = [released](const std::string&, const std::string&) {
    released.wait();
    return error::Result<std::vector<wire::ResolvedAddress>>{};
  };
  auto socket = native::client::connect("chat.example.test", listener.port, milliseconds(300), stuck);
  ASSERT_FALSE(socket);
  EXPECT_EQ(socket.error().message(), "transport error: name resolution of chat.example.test timed out after 300 ms");
  release.set_value();

  // What a resolver finds is tried in its order: a closed port first, then
  // the listener.
  std::uint16_t closed = 0;
  {
    Listener gone;
    closed = gone.port;
  }
  const wire::NameResolver found = [&](const std::string& host, const std::string& port) {
    EXPECT_EQ(host, "chat.example.test");
    EXPECT_EQ(port, std::to_string(listener.port));
    return error::Result<std::vector<wire::ResolvedAddress>>{{loopback(closed), loopback(listener.port)}};
  };
  auto connected = native::client::connect("chat.example.test", listener.port, milliseconds(10000), found);
  ASSERT_TRUE(connected) << connected.error().message();
  EXPECT_EQ(connected->peer_address_text().value_or(""), "127.0.0.1");
}

}  // namespace
