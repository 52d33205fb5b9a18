#include "update_feed_peer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "test_pki.hpp"

namespace peers::update_feed {
namespace {

[[noreturn]] void fatal(const char* what) {
  std::fprintf(stderr, "update feed peer: %s\n", what);
  std::abort();
}

// Built on the first call and shared by later ones; a local static is initialised once even when
// connection threads race for it. It is kept until the process ends.
SSL_CTX* server_context() {
  static SSL_CTX* context = [] {
    const auto& pair = game_service::TestPki::instance().trusted_server();
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (ctx == nullptr) fatal("no TLS context");
    std::unique_ptr<BIO, decltype(&BIO_free)> cert_bio(
        BIO_new_mem_buf(pair.certificate_pem.data(), int(pair.certificate_pem.size())), BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> key_bio(
        BIO_new_mem_buf(pair.private_key_pem.data(), int(pair.private_key_pem.size())), BIO_free);
    X509* cert = PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr);
    if (cert == nullptr || key == nullptr || SSL_CTX_use_certificate(ctx, cert) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, key) != 1) {
      fatal("cannot load the server certificate");
    }
    // The context holds its own references to both, so these calls drop only the local ones.
    X509_free(cert);
    EVP_PKEY_free(key);
    return ctx;
  }();
  return context;
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    default: return "Status";
  }
}

bool write_all(SSL* ssl, std::string_view data) {
  while (!data.empty()) {
    const int n = SSL_write(ssl, data.data(), int(data.size()));
    if (n <= 0) return false;
    data.remove_prefix(std::size_t(n));
  }
  return true;
}

}  // namespace

std::string authority_pem() {
  std::ifstream in(game_service::TestPki::instance().authority_file());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

UpdateFeedPeer::UpdateFeedPeer(std::uint16_t port) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) fatal("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  // Lets a restarted service bind its fixed port again while connections of the last run are still
  // in TIME_WAIT.
  if (port != 0) {
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  }
  // A constructor that throws gets no destructor call, so the socket is closed here first.
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0) {
    ::close(listener_);
    if (port != 0) throw std::runtime_error("the update service's port is taken");
    fatal("bind");
  }
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Built before the thread starts, so a bad certificate shows up at construction and not at the
  // first connection.
  server_context();
  acceptor_ = std::thread([this] { accept_loop(); });
}

UpdateFeedPeer::~UpdateFeedPeer() {
  {
    // The lock matters although stopping_ is atomic: without it a waiter could test the flag, miss
    // the notification and then sleep on.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopped_.notify_all();
  acceptor_.join();
  ::close(listener_);
  // With the acceptor joined, nothing adds to connections_ any more. The threads are joined
  // outside the lock because serve() needs mutex_ to wake from its waits and finish.
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(mutex_);
    connections.swap(connections_);
  }
  for (auto& t : connections) t.join();
}

std::string UpdateFeedPeer::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void UpdateFeedPeer::set(const std::string& path, Route route) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(route);
}

// The piece size is rounded up, so short bodies take fewer than a hundred pieces and less than the
// full spread: 250 bytes over 1000 ms go out as 84 pieces of up to 3 bytes, 10 ms apart, in about
// 840 ms.
bool UpdateFeedPeer::send_body(SSL* ssl, std::string_view body, std::chrono::milliseconds spread) {
  if (spread.count() <= 0) return write_all(ssl, body);
  constexpr std::size_t kPieces = 100;
  const std::size_t piece = std::max<std::size_t>(1, (body.size() + kPieces - 1) / kPieces);
  for (std::size_t at = 0; at < body.size(); at += piece) {
    if (!write_all(ssl, body.substr(at, piece))) return false;
    std::unique_lock lock(mutex_);
    // Waiting on stopped_ instead of sleeping lets the destructor cut a slow download short.
    if (stopped_.wait_for(lock, spread / kPieces, [this] { return stopping_.load(); })) return false;
  }
  return true;
}

std::vector<std::string> UpdateFeedPeer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void UpdateFeedPeer::accept_loop() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    // The 50 ms limit is what lets the loop notice stopping_ when no client connects.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

void UpdateFeedPeer::serve(int fd) {
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(server_context()), SSL_free);
  SSL_set_fd(ssl.get(), fd);
  // A client that gives up mid-handshake must not hold the server.
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string request;
  if (SSL_accept(ssl.get()) == 1) {
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
      const int n = SSL_read(ssl.get(), buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, std::size_t(n));
    }
  }
  // For "GET /feed.json HTTP/1.1" the spaces are at 3 and 14, which gives the 10 characters
  // "/feed.json". The method is not checked, and a query would stay part of the path. After a
  // failed handshake the request is empty, neither space is found and the connection closes
  // unanswered.
  const std::size_t first_space = request.find(' ');
  const std::size_t second_space = request.find(' ', first_space + 1);
  if (first_space != std::string::npos && second_space != std::string::npos) {
    const std::string path = request.substr(first_space + 1, second_space - first_space - 1);
    std::optional<Route> route;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(path);
      if (auto it = routes_.find(path); it != routes_.end()) route = it->second;
    }
    if (!route) route = Route{404, "text/plain", "not found"};
    if (route->behaviour == Route::Behaviour::Hang) {
      std::unique_lock lock(mutex_);
      stopped_.wait(lock, [this] { return stopping_.load(); });
    } else {
      std::string head = "HTTP/1.1 " + std::to_string(route->status) + " " + reason(route->status) + "\r\n";
      head += "Content-Type: " + route->content_type + "\r\n";
      // The length is that of the whole body even for Truncate: a 10-byte body is announced as 10
      // and 5 bytes follow.
      head += "Content-Length: " + std::to_string(route->body.size()) + "\r\n";
      if (!route->location.empty()) head += "Location: " + route->location + "\r\n";
      head += "Connection: close\r\n\r\n";
      const std::string_view body = route->behaviour == Route::Behaviour::Truncate
                                        ? std::string_view(route->body).substr(0, route->body.size() / 2)
                                        : std::string_view(route->body);
      if (write_all(ssl.get(), head)) send_body(ssl.get(), body, route->spread);
      SSL_shutdown(ssl.get());
    }
  }
  ::close(fd);
}

}  // namespace peers::update_feed
