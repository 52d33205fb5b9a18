#pragma once

// Name resolution with a deadline. The system's resolver blocks for as long
// as the name service takes, and nothing can interrupt it; a connection step
// that must end on time therefore asks it on a helper thread and stops
// waiting at its deadline. Both connections of a session (the Game Service
// and the chat server) resolve their host this way.

#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"

namespace wire {

// One address a name resolved to, ready for socket() and connect().
struct ResolvedAddress {
  int family = 0;
  int socket_type = 0;
  int protocol = 0;
  sockaddr_storage address{};
  socklen_t length = 0;
};

// Resolves a host name (or address literal) and a numeric port to TCP
// addresses, in the resolver's order, blocking as long as it takes. Tests
// stand in resolvers that fail or never answer. Called on a helper thread.
using NameResolver =
    std::function<error::Result<std::vector<ResolvedAddress>>(const std::string& host, const std::string& port)>;

// The system's resolver (getaddrinfo). Its failure is Error::Io with the
// resolver's own text, or the system error when it names one. Any thread.
NameResolver system_resolver();

// Runs `resolver` on a helper thread and waits at most `timeout` for its
// answer, or until `abandon` is stopped. A resolver still busy then is
// abandoned: its thread ends on its own whenever the resolver returns, and
// the answer is dropped. The caller gets Error::Transport "name resolution
// of {host} timed out after {} ms" at the deadline, and "name resolution
// of {host} abandoned" when stopped. Any thread.
error::Result<std::vector<ResolvedAddress>> resolve_within(const NameResolver& resolver, std::string_view host,
                                                           std::uint16_t port, std::chrono::milliseconds timeout,
                                                           std::stop_token abandon = {});

}  // namespace wire
