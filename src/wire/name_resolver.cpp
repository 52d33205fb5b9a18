/*
 * Gives a blocking name lookup a deadline by running it on a detached helper thread. The helper
 * stores its answer in a shared Pending under the mutex and signals it, while the caller waits for
 * that answer, the deadline or a stop request. The helper may outlive the call, so it owns copies
 * of the resolver, host and port.
 */
#include "wire/name_resolver.hpp"

#include <netdb.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

namespace wire {

namespace {

using Answer = error::Result<std::vector<ResolvedAddress>>;

error::Result<std::vector<ResolvedAddress>> ask_system(const std::string& host, const std::string& port) {
  addrinfo hints{};
  // Admits both IPv4 and IPv6; asking for stream sockets avoids a separate entry for each socket
  // type.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (rc != 0) {
    // EAI_SYSTEM means the real cause is in errno, which has to be read before another call
    // changes it.
    if (rc == EAI_SYSTEM) return error::fail(error::Error::last_os_error());
    return error::fail(error::Error::io(error::IoFailure{gai_strerror(rc), std::nullopt}));
  }
  std::vector<ResolvedAddress> out;
  for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    // A longer address would overrun the sockaddr_storage it is copied into. Skipped entries can
    // leave a successful result empty.
    if (ai->ai_addr == nullptr || ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
    ResolvedAddress a;
    a.family = ai->ai_family;
    a.socket_type = ai->ai_socktype;
    a.protocol = ai->ai_protocol;
    std::memcpy(&a.address, ai->ai_addr, ai->ai_addrlen);
    a.length = ai->ai_addrlen;
    out.push_back(a);
  }
  freeaddrinfo(found);
  return out;
}

// What the waiting caller and the helper share; whichever leaves last
// releases it, so an abandoned helper writes into memory that still exists.
struct Pending {
  std::mutex mutex;
  // The _any variant is needed because only it can wait with a stop_token.
  std::condition_variable_any answered;
  std::optional<Answer> answer;
};

}  // namespace

NameResolver system_resolver() { return ask_system; }

error::Result<std::vector<ResolvedAddress>> resolve_within(const NameResolver& resolver, std::string_view host,
                                                           std::uint16_t port, std::chrono::milliseconds timeout,
                                                           std::stop_token abandon) {
  auto pending = std::make_shared<Pending>();
  try {
    std::thread([pending, resolver, host = std::string(host), port = std::to_string(port)] {
      Answer answer = resolver(host, port);
      // Taken only after the resolver has returned; holding it during the lookup would keep the
      // caller from leaving at its deadline.
      const std::lock_guard lock(pending->mutex);
      pending->answer.emplace(std::move(answer));
      pending->answered.notify_one();
    }).detach();
  } catch (const std::system_error& failure) {
    return error::fail(error::Error::os(failure.code().value()));
  }
  std::unique_lock lock(pending->mutex);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The predicate catches an answer stored before the wait began, and its value is what the wait
  // returns, so an answer already present wins over a passed deadline or a stop request.
  if (!pending->answered.wait_until(lock, abandon, deadline, [&] { return pending->answer.has_value(); })) {
    if (abandon.stop_requested())
      return error::fail(error::Error::transport(fmt::format("name resolution of {} abandoned", host)));
    return error::fail(
        error::Error::transport(fmt::format("name resolution of {} timed out after {} ms", host, timeout.count())));
  }
  return std::move(*pending->answer);
}

}  // namespace wire
