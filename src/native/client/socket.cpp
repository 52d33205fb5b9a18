/*
 * Resolves a host name, opens a connection to one of its addresses within a time-out, and keeps
 * the descriptor in a move-only owner. The addresses are tried one after another, each on a fresh
 * socket that is non-blocking only while it connects. The time-out setters then act on the socket
 * in its restored mode. A negative fd_ means that nothing is owned; moving from a socket and
 * closing it both leave it so, which keeps a descriptor from being closed twice.
 */
#include "native/client/socket.hpp"

#include <cerrno>
#include <cstring>
#include <optional>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

namespace native::client {

namespace {

timeval to_timeval(std::chrono::milliseconds timeout) {
  timeval tv{};
  // Whole seconds and the remainder are split because tv_usec must stay below one million: 1500 ms
  // becomes 1 s and 500000 µs.
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  return tv;
}

// One connect attempt bounded by the time-out: non-blocking connect, then a
// poll for writability, then the socket's own verdict.
error::Result<Socket> connect_one(const wire::ResolvedAddress& ai, std::chrono::milliseconds timeout) {
  Socket socket(::socket(ai.family, ai.socket_type | SOCK_CLOEXEC, ai.protocol));
  if (!socket.is_open()) return error::fail(error::Error::last_os_error());
  // The original flags are kept so that the last step can put them back exactly.
  const int flags = fcntl(socket.fd(), F_GETFL, 0);
  if (flags < 0 || fcntl(socket.fd(), F_SETFL, flags | O_NONBLOCK) < 0) {
    return error::fail(error::Error::last_os_error());
  }
  // A connect that succeeds at once skips the wait; only EINPROGRESS means that the attempt is
  // still running.
  if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&ai.address), ai.length) != 0) {
    if (errno != EINPROGRESS) return error::fail(error::Error::last_os_error());
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      // The remaining time is worked out anew on each pass, so a poll interrupted by a signal
      // resumes with what is left and not with the full time-out. Less than a whole millisecond
      // rounds down to 0 and counts as timed out.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return error::fail(error::Error::os(ETIMEDOUT));
      pollfd p{socket.fd(), POLLOUT, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return error::fail(error::Error::last_os_error());
      if (ready == 0) return error::fail(error::Error::os(ETIMEDOUT));
      break;
    }
    // Writability only says that the attempt has ended, also when it was refused. SO_ERROR tells
    // which: 0 for connected, else the errno of the failure.
    int so_error = 0;
    socklen_t len = sizeof so_error;
    if (getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &so_error, &len) != 0) {
      return error::fail(error::Error::last_os_error());
    }
    if (so_error != 0) return error::fail(error::Error::os(so_error));
  }
  if (fcntl(socket.fd(), F_SETFL, flags) < 0) return error::fail(error::Error::last_os_error());
  return socket;
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed before the new one is taken over, or it would leak.
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

Socket::~Socket() { close(); }

void Socket::close() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

// Leaves fd_ open and owned, so close or the destructor must still release it.
void Socket::shutdown_both() noexcept {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

error::Result<void> Socket::set_read_timeout(std::chrono::milliseconds timeout) {
  const timeval tv = to_timeval(timeout);
  if (setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
    return error::fail(error::Error::last_os_error());
  }
  return {};
}

error::Result<void> Socket::set_write_timeout(std::chrono::milliseconds timeout) {
  const timeval tv = to_timeval(timeout);
  if (setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) {
    return error::fail(error::Error::last_os_error());
  }
  return {};
}

error::Result<void> Socket::set_nodelay() {
  const int on = 1;
  if (setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
    return error::fail(error::Error::last_os_error());
  }
  return {};
}

error::Result<std::string> Socket::peer_address_text() const {
  sockaddr_storage address{};
  socklen_t len = sizeof address;
  if (getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &len) != 0) {
    return error::fail(error::Error::last_os_error());
  }
  char text[INET6_ADDRSTRLEN] = {};
  // Any family other than AF_INET is read as IPv6; inet_ntop then gets the real family and fails
  // if it supports neither.
  const void* raw = address.ss_family == AF_INET
                        ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&address)->sin_addr)
                        : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr);
  if (inet_ntop(address.ss_family, raw, text, sizeof text) == nullptr) {
    return error::fail(error::Error::last_os_error());
  }
  return std::string(text);
}

error::Result<Socket> connect(std::string_view host, std::uint16_t port, std::chrono::milliseconds timeout,
                              const wire::NameResolver& resolver, std::stop_token abandon) {
  // A name service that never answers must not hold the thread past the
  // step's deadline.
  auto found = wire::resolve_within(resolver, host, port, timeout, std::move(abandon));
  if (!found) return error::fail(std::move(found.error()));
  std::optional<error::Error> last;
  // Each address gets the full time-out again, after the resolver has had its own: with 5 s and
  // three silent addresses the call can take about 20 s. The stop token is heeded during
  // resolution only.
  for (const wire::ResolvedAddress& address : *found) {
    auto socket = connect_one(address, timeout);
    if (socket) return socket;
    last = std::move(socket.error());
  }
  // No stored error means that the loop never ran, so the address list was empty.
  if (!last) {
    return error::fail(
        error::Error::transport(fmt::format("ZO2 native endpoint {}:{} resolved to no addresses", host, port)));
  }
  return error::fail(std::move(*last));
}

}  // namespace native::client
