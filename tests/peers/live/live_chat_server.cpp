/*
 * Serves real client connections on a loopback port, with one thread accepting and one thread per
 * client. A client's thread runs the handshake script, sends the toon list, then alternates
 * between sending queued pushes and answering requests. Test code calls in from other threads: a
 * push only joins the queues of clients in session, and its records are built and sent on each
 * client's own thread. One mutex guards the queues, counters and failure list. The destructor
 * raises the stop flag, shuts the sockets down and joins the threads before closing them.
 */
#include "error/try.hpp"
#include "live_chat_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "handshake_script.hpp"

namespace peers {

namespace {

using namespace std::chrono_literals;

// How long a client's thread waits for a request before it looks at the
// push queue again.
constexpr int kPollMs = 20;

// Recognises a disconnect by the wording of the message, since the error is not examined in any
// other way. If those texts are reworded where they are made, ordinary disconnects will start to
// show up as failures.
bool client_went_away(const error::Error& failure) {
  const auto text = failure.message();
  return text.find("client closed the connection") != std::string::npos ||
         text.find("receive failed") != std::string::npos || text.find("send failed") != std::string::npos;
}

}  // namespace

struct LiveChatServer::Impl {
  Impl(native::protocol::Zo2NativeProtocol protocol, bgs::DeploymentSettings settings, std::vector<std::uint8_t> seed,
       ServerWorld world)
      : protocol(std::move(protocol)), settings(std::move(settings)), seed(std::move(seed)), world(std::move(world)) {}

  native::protocol::Zo2NativeProtocol protocol;
  bgs::DeploymentSettings settings;
  std::vector<std::uint8_t> seed;
  ServerWorld world;  // its toon_clubs guarded by mutex, as each client takes a copy when it connects
  int listen_fd = -1;
  std::uint16_t port = 0;
  std::thread acceptor;

  // One client connection.
  struct Client {
    int fd = -1;
    Responder responder;
    std::deque<PushBuild> pushes;  // guarded by Impl::mutex
    bool in_session = false;       // guarded by Impl::mutex
    std::size_t taken = 0;         // requests handed out by take_requests; guarded by Impl::mutex
    std::thread thread;
    explicit Client(const ServerWorld& world) : responder(world) {}
  };

  // Mutable because the const accessors lock it, and wait_for_ended waits on the condition
  // variable.
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::list<Client> clients;  // stable addresses; never erased before the destructor
  bool stopping = false;
  // Counts completed handshakes, while `ended` counts finished connections of any kind. A failed
  // handshake raises only the second, so ended can exceed started.
  int started = 0;
  int ended = 0;
  std::vector<std::string> failures;

  void accept_loop();
  void serve(Client& client);
  error::Result<void> serve_requests(Client& client, PeerSession& session);

  // The last act of a client's thread, whether the handshake failed or serving stopped. Pushes not
  // yet sent are dropped, and clearing in_session keeps new ones from being queued.
  void finish(Client& client, std::optional<error::Error> failure) {
    std::lock_guard lock(mutex);
    // The client going away and errors during shutdown are expected and not recorded. The
    // handshake's added prefix does no harm, as the text is searched for anywhere in the message.
    if (failure && !client_went_away(*failure) && !stopping) failures.push_back(failure->message());
    client.in_session = false;
    client.pushes.clear();
    ++ended;
    changed.notify_all();
  }
};

void LiveChatServer::Impl::accept_loop() {
  while (true) {
    pollfd waiting{listen_fd, POLLIN, 0};
    // The 100 ms limit lets the loop see the stop flag even if nobody connects, so joining this
    // thread does not depend on a new client.
    const int ready = ::poll(&waiting, 1, 100);
    {
      std::lock_guard lock(mutex);
      if (stopping) return;
    }
    // Zero is a timeout and a negative result an error such as an interrupted call; both just go
    // round again.
    if (ready <= 0) continue;
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Small records are sent at once instead of being held back to be joined with later ones.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Held until the thread is stored, so push, drop_connections and the destructor cannot see a
    // client whose descriptor or thread is still unset.
    std::lock_guard lock(mutex);
    Client& client = clients.emplace_back(world);
    client.fd = fd;
    client.thread = std::thread([this, &client] { serve(client); });
  }
}

void LiveChatServer::Impl::serve(Client& client) {
  PeerSession session(protocol, settings, seed, client.fd);
  // The script is a temporary, but binding the loop to its steps member keeps the whole object
  // alive until the loop ends.
  for (auto& [name, step] : handshake_script().steps) {
    if (auto r = step(session); !r) {
      finish(client, error::Error::transport(fmt::format("handshake step {}: {}", name, r.error().message())));
      return;
    }
  }
  {
    // From here on pushes are queued for this client. They still arrive after the toon list,
    // because this same thread sends that list before it looks at the queue.
    std::lock_guard lock(mutex);
    client.in_session = true;
    ++started;
    changed.notify_all();
  }
  auto served = client.responder.push({"toon-list"}, Delivery::OneWriteEach)(session);
  if (served) served = serve_requests(client, session);
  finish(client, served ? std::nullopt : std::optional(served.error()));
}

// Returns success only when the server is stopping; other exits carry the error of a failed build,
// send or answer.
error::Result<void> LiveChatServer::Impl::serve_requests(Client& client, PeerSession& session) {
  // Answers a single request per call, so waiting pushes get their turn between two requests.
  const PeerStep answer_one = client.responder.answer(1, Delivery::Coalesced);
  while (true) {
    std::deque<PushBuild> pushes;
    {
      std::lock_guard lock(mutex);
      if (stopping) return {};
      // Swapping empties the queue under the lock and leaves the building and sending outside it,
      // so a slow client does not block callers of push.
      pushes.swap(client.pushes);
    }
    for (const PushBuild& build : pushes) {
      auto records = TRY(build(protocol, world));
      TRY(deliver(session, std::move(records), Delivery::Coalesced));
    }
    // Bytes the session has already read no longer make the socket readable. Polling then would
    // sit out the wait with a request at hand, so the poll is skipped.
    if (session.buffered() == 0) {
      pollfd waiting{client.fd, POLLIN, 0};
      const int ready = ::poll(&waiting, 1, kPollMs);
      // A timeout or an interrupted call goes back to check the stop flag and the queue. Other
      // results, including a closed socket, go on to answer_one.
      if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    }
    TRY(answer_one(session));
  }
}

// Port 0 lets the system pick a free port, which getsockname then reads back. If the server cannot
// listen, the process exits with status 1, so a constructed object is listening.
LiveChatServer::LiveChatServer(native::protocol::Zo2NativeProtocol protocol, bgs::DeploymentSettings settings,
                               std::vector<std::uint8_t> seed, ServerWorld world, std::uint16_t port)
    : impl_(std::make_unique<Impl>(std::move(protocol), std::move(settings), std::move(seed), std::move(world))) {
  impl_->listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(impl_->listen_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  socklen_t len = sizeof address;
  if (impl_->listen_fd < 0 || ::bind(impl_->listen_fd, reinterpret_cast<sockaddr*>(&address), len) != 0 ||
      ::listen(impl_->listen_fd, 16) != 0 ||
      ::getsockname(impl_->listen_fd, reinterpret_cast<sockaddr*>(&address), &len) != 0) {
    std::fprintf(stderr, "fake chat server cannot listen on port %u: %s\n", port, std::strerror(errno));
    std::exit(1);
  }
  impl_->port = ntohs(address.sin_port);
  // Started last, because the accept loop reads listen_fd without a lock and needs it to be
  // listening already.
  impl_->acceptor = std::thread([impl = impl_.get()] { impl->accept_loop(); });
}

// The lock is released before the joins, since the threads need it to see the flag and to run
// finish; holding it would deadlock. Shutting the sockets down wakes threads that wait on them.
// The acceptor is joined first, so the client list can no longer grow while it is walked.
LiveChatServer::~LiveChatServer() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
    for (auto& client : impl_->clients) ::shutdown(client.fd, SHUT_RDWR);
  }
  impl_->acceptor.join();
  for (auto& client : impl_->clients) {
    if (client.thread.joinable()) client.thread.join();
    ::close(client.fd);
  }
  ::close(impl_->listen_fd);
}

std::uint16_t LiveChatServer::port() const { return impl_->port; }

const native::protocol::Zo2NativeProtocol& LiveChatServer::protocol() const { return impl_->protocol; }

// Reaches the clients in session at this moment. A client still in its handshake is skipped, and
// nothing is kept for it.
void LiveChatServer::push(PushBuild build) {
  std::lock_guard lock(impl_->mutex);
  for (auto& client : impl_->clients) {
    if (client.in_session) client.pushes.push_back(build);
  }
}

// The slot is tested when the push is sent, not when it is queued; a client not using it then gets
// no records.
void LiveChatServer::push_to_channel(std::uint8_t slot, PushBuild build) {
  std::lock_guard lock(impl_->mutex);
  for (auto& client : impl_->clients) {
    if (!client.in_session) continue;
    // Evaluated on the client's own thread, where its responder keeps the
    // channel indices.
    client.pushes.push_back(
        [&responder = client.responder, slot, build](const native::protocol::Zo2NativeProtocol& p,
                                                     const ServerWorld& world) -> error::Result<std::vector<Bytes>> {
          if (!responder.slot_in_use(slot)) return std::vector<Bytes>{};
          return build(p, world);
        });
  }
}

// Clients may hold the same channel in different slots, so each one's slot is looked up at sending
// time and passed to the build.
void LiveChatServer::push_to_channel(const ChannelKey& channel, ChannelPushBuild build) {
  std::lock_guard lock(impl_->mutex);
  for (auto& client : impl_->clients) {
    if (!client.in_session) continue;
    client.pushes.push_back(
        [&responder = client.responder, channel, build](const native::protocol::Zo2NativeProtocol& p,
                                                        const ServerWorld& world) -> error::Result<std::vector<Bytes>> {
          const auto slot = responder.slot_of(channel);
          if (!slot) return std::vector<Bytes>{};
          return build(p, world, *slot);
        });
  }
}

// Clients already connected keep the copy in their responder; those that connect later get the
// added club.
void LiveChatServer::add_toon_club(records::ClubEntry club) {
  std::lock_guard lock(impl_->mutex);
  impl_->world.toon_clubs.push_back(std::move(club));
}

// The server goes on accepting. The affected threads end by themselves shortly after, which
// wait_for_ended can await.
void LiveChatServer::drop_connections() {
  std::lock_guard lock(impl_->mutex);
  for (auto& client : impl_->clients) ::shutdown(client.fd, SHUT_RDWR);
}

// The result is grouped by client in order of connection, not sorted by time. The pointers stay
// valid after the lock is released because clients are not erased from the list.
std::vector<ClientRequest> LiveChatServer::requests() const {
  std::vector<const Impl::Client*> clients;
  {
    std::lock_guard lock(impl_->mutex);
    for (const auto& client : impl_->clients) clients.push_back(&client);
  }
  std::vector<ClientRequest> all;
  for (const auto* client : clients) {
    auto some = client->responder.requests();
    all.insert(all.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
  }
  return all;
}

// Hands out each request once. With 3 already taken and 5 received, it returns the last two and
// moves the mark to 5. The mark does not affect requests().
std::vector<ClientRequest> LiveChatServer::take_requests() {
  std::lock_guard lock(impl_->mutex);
  std::vector<ClientRequest> fresh;
  for (auto& client : impl_->clients) {
    auto some = client.responder.requests_from(client.taken);
    client.taken += some.size();
    fresh.insert(fresh.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
  }
  return fresh;
}

// Counts over the whole history of all clients, including requests already taken. The count is
// checked before the deadline, so even a limit of zero gets one look.
bool LiveChatServer::wait_for_requests(std::string_view name, std::size_t count,
                                       std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    std::size_t seen = 0;
    for (const ClientRequest& request : requests()) seen += request.name == name ? 1 : 0;
    if (seen >= count) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
}

int LiveChatServer::sessions_started() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->started;
}

int LiveChatServer::sessions_ended() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->ended;
}

// The count is a total since the server started, not since this call, so a number already reached
// returns true at once. A timeout returns false.
bool LiveChatServer::wait_for_ended(int count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, limit, [&] { return impl_->ended >= count; });
}

std::vector<std::string> LiveChatServer::failures() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->failures;
}

}  // namespace peers
