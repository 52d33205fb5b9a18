// The page server's one translation unit with Beast in it.

#include "page_server.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <mutex>
#include <thread>

namespace peers::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using asio::use_awaitable;

Response redirect(std::string location, int status) {
  Response r;
  r.status = status;
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

Response page(const std::string& body, const std::string& title) {
  Response r;
  r.body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>" + body +
           "</body></html>";
  return r;
}

// Members are destroyed in reverse order, and the order counts: the acceptors go before the io
// context they belong to, and tls outlives io, whose destruction frees unfinished connections that
// may still use it.
struct PageServer::Impl {
  Handler handler;
  std::optional<ssl::context> tls;
  asio::io_context io;
  std::vector<tcp::acceptor> acceptors;
  std::uint16_t port = 0;
  mutable std::mutex mutex;
  std::vector<Request> seen;
  std::thread thread;

  asio::awaitable<void> accept(tcp::acceptor& acceptor) {
    for (;;) {
      tcp::socket socket = co_await acceptor.async_accept(use_awaitable);
      // Spawned on its own, so a held or slow connection does not keep the loop from accepting the
      // next.
      asio::co_spawn(io, serve(std::move(socket)), asio::detached);
    }
  }

  asio::awaitable<void> serve(tcp::socket socket) {
    try {
      if (tls) {
        ssl::stream<tcp::socket> stream(std::move(socket), *tls);
        co_await stream.async_handshake(ssl::stream_base::server, use_awaitable);
        co_await answer(stream);
      } else {
        co_await answer(socket);
      }
    } catch (const std::exception&) {
      // A browser drops connections it opened ahead of need; nothing to do.
    }
  }

  // One body for the plain socket and the TLS stream. An exception, from the handler too, ends in
  // serve()'s catch and closes just this connection without a reply.
  template <class Stream>
  asio::awaitable<void> answer(Stream& stream) {
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    co_await http::async_read(stream, buffer, request, use_awaitable);
    Request seen_request;
    seen_request.method = std::string(request.method_string());
    const std::string target(request.target());
    // "/login?app=x" has its "?" at 6: the path is "/login", the query "app=x". Without one,
    // substr(0, npos) takes the whole target.
    const std::size_t question = target.find('?');
    seen_request.path = target.substr(0, question);
    if (question != std::string::npos) seen_request.query = target.substr(question + 1);
    seen_request.cookie = std::string(request[http::field::cookie]);
    seen_request.body = request.body();
    {
      // Recorded before the handler runs, so requests() also shows a request that is held. The
      // lock is released first, so a handler may call requests() itself.
      std::lock_guard lock(mutex);
      seen.push_back(seen_request);
    }
    const Response reply = handler(seen_request);
    if (reply.hold) {
      // A timer that never comes due suspends this coroutine without blocking the server's thread;
      // the socket closes when the io context is destroyed.
      asio::steady_timer forever(io, asio::steady_timer::time_point::max());
      co_await forever.async_wait(use_awaitable);
    }
    http::response<http::string_body> response{static_cast<http::status>(reply.status), request.version()};
    response.set(http::field::content_type, reply.content_type);
    // Every answer is fresh: cases that reuse a path must not meet a
    // remembered redirect.
    response.set(http::field::cache_control, "no-store");
    // set() replaces a field of the same name, so the handler can override the type and cache rule
    // above, and of two headers with one name the last stays.
    for (const auto& [name, value] : reply.headers) response.set(name, value);
    response.body() = reply.body;
    response.keep_alive(false);
    // Takes Content-Length from the body, so it must come after the body is set.
    response.prepare_payload();
    co_await http::async_write(stream, response, use_awaitable);
  }
};

PageServer::PageServer(Handler handler, std::optional<game_service::KeyPair> tls, std::uint16_t port)
    : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  if (tls) {
    impl_->tls.emplace(ssl::context::tls_server);
    impl_->tls->use_certificate_chain(asio::buffer(tls->certificate_pem));
    impl_->tls->use_private_key(asio::buffer(tls->private_key_pem), ssl::context::pem);
  }
  auto& first = impl_->acceptors.emplace_back(impl_->io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  // Read before the next emplace_back, which may move the acceptors and leave this reference
  // dangling. It also gives the real port when 0 was asked for, so ::1 can use the same one.
  impl_->port = first.local_endpoint().port();
  // A browser may try ::1 first for a name such as "localhost"; without
  // IPv6 the IPv4 listener alone serves.
  try {
    impl_->acceptors.emplace_back(impl_->io, tcp::endpoint(asio::ip::make_address("::1"), impl_->port));
  } catch (const std::exception&) {
  }
  // Started only once the vector is complete, since each coroutine keeps a reference to its
  // acceptor. Their pending accepts also keep run() from returning at once.
  for (auto& acceptor : impl_->acceptors) asio::co_spawn(impl_->io, impl_->accept(acceptor), asio::detached);
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

PageServer::~PageServer() {
  // Does not wait for open connections: run() returns, and held or half-read ones are dropped
  // along with Impl.
  impl_->io.stop();
  impl_->thread.join();
}

std::uint16_t PageServer::port() const { return impl_->port; }

std::string PageServer::origin() const {
  return std::string(impl_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port);
}

std::vector<Request> PageServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->seen;
}

}  // namespace peers::web
