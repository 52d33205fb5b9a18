#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "wire/name_resolver.hpp"

namespace native::client {

// A connected TCP socket; closing it is the destructor's job. Network thread
// only (a shutdown may come from the session that owns the connection).
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket();

  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }

  // Each step of the session driver's socket set-up, with the system's
  // failure as `Error::Io`. A zero duration means "no time-out".
  error::Result<void> set_read_timeout(std::chrono::milliseconds timeout);
  error::Result<void> set_write_timeout(std::chrono::milliseconds timeout);
  error::Result<void> set_nodelay();
  // The peer's IP address as text: dotted decimal, or the standard IPv6 form
  // (an IPv4-mapped IPv6 peer prints as its IPv6 form, "::ffff:127.0.0.1").
  error::Result<std::string> peer_address_text() const;

  // Shuts both directions down; failures are ignored.
  void shutdown_both() noexcept;
  void close() noexcept;

 private:
  int fd_ = -1;
};

// Resolves host and port with `resolver` (which gets `timeout` to answer)
// and connects to the first address that answers within `timeout`, trying
// them in the resolver's order. Network thread only.
// Failures: a resolver failure is `Error::Io`, a resolver that does not
// answer in time `Error::Transport` (wire::resolve_within); no address at
// all is `Error::Transport` "ZO2 native endpoint {}:{} resolved to no
// addresses"; when every attempt fails, the last attempt's failure as
// `Error::Io`. The resolution is given up as soon as `abandon` is stopped.
error::Result<Socket> connect(std::string_view host, std::uint16_t port, std::chrono::milliseconds timeout,
                              const wire::NameResolver& resolver = wire::system_resolver(),
                              std::stop_token abandon = {});

}  // namespace native::client
