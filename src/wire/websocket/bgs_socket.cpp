// The only translation unit of the client that instantiates Beast.

#include "error/try.hpp"
#include "wire/websocket/bgs_socket.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/bio.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/url/parse.hpp>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stop_token>
#include <string>

#include "wire/wiping_allocator.hpp"

namespace wire::websocket {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ws = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error::Error;
using error::fail;
using error::Result;

namespace {

constexpr std::size_t kMessageLimit = 16 * 1024 * 1024;

using Stream = ws::stream<ssl::stream<beast::tcp_stream>>;
// Received messages carry keys; the buffer wipes what it lets go of.
using ReadBuffer = beast::basic_flat_buffer<WipingAllocator<char>>;

Error io_error(const beast::error_code& ec) {
  if (ec.category() == boost::system::system_category()) {
    return Error::io(error::IoFailure{ec.message(), ec.value()});
  }
  return Error::io(error::IoFailure{ec.message(), std::nullopt});
}

Error handshake_failed(std::string_view reason) {
  return Error::transport(fmt::format("BGS websocket handshake failed: {}", reason));
}

Error unexpected_subprotocol() { return Error::transport("Battle.net selected an unexpected websocket subprotocol"); }

Error abandoned() { return Error::transport("BGS websocket abandoned: nobody needs the session any more"); }

// Tab and the visible characters from space to tilde.
bool visible_ascii(std::string_view text) {
  for (unsigned char c : text) {
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

bool is_ip_literal(const std::string& host) {
  in6_addr v6;
  in_addr v4;
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 || inet_pton(AF_INET, host.c_str(), &v4) == 1;
}

Result<void> set_socket_options(int fd, std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  const int on = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0 ||
      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0 ||
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
    return fail(Error::last_os_error());
  }
  return {};
}

ssl::context client_context() {
  ssl::context context(ssl::context::tls_client);
  // The system's trust (OpenSSL's default paths, which honour SSL_CERT_FILE
  // and SSL_CERT_DIR); verification is always on.
  beast::error_code ignored;
  context.set_default_verify_paths(ignored);
  context.set_verify_mode(ssl::verify_peer);
  return context;
}

}  // namespace

struct BgsSocket::Impl {
  explicit Impl(std::chrono::milliseconds t) : timeout(t), stream(ioc, tls) {}

  // Runs one asynchronous operation to its end or to the deadline. Blocking
  // Asio calls ignore socket time-outs, so every step is an asynchronous
  // operation driven from this thread. At the deadline of a connection step
  // or a send the socket is closed, which ends the operation; a read is only
  // cancelled, so the connection stays fit to carry our close frame. A read
  // waits at most the time-out without data: every byte that arrives (a
  // ping, part of a slow message) starts its wait anew. The result of a
  // missed deadline is a time-out. Once the session is abandoned, the step
  // in hand ends at once with the socket, and the next fails without
  // starting: nothing waits for a peer that nobody listens to.
  enum class Step { Whole, Read };
  template <class Initiate>
  beast::error_code run(Initiate&& initiate, Step step = Step::Whole) {
    if (abandon.stop_requested()) return asio::error::operation_aborted;
    std::optional<beast::error_code> result;
    initiate([&result](beast::error_code ec, auto&&...) { result = ec; });
    ioc.restart();
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::uint64_t seen = bytes_in();
    while (!result && !peer_closed && !abandon.stop_requested() && ioc.run_one_until(deadline) > 0) {
      if (step == Step::Read && bytes_in() != seen) {
        seen = bytes_in();
        deadline = std::chrono::steady_clock::now() + timeout;
      }
    }
    if (result) return *result;
    beast::error_code ignored;
    if (abandon.stop_requested()) {
      beast::get_lowest_layer(stream).socket().close(ignored);
      ioc.restart();
      while (!result && ioc.run_one() > 0) {
      }
      return asio::error::operation_aborted;
    }
    if (peer_closed) {
      // The library answers a close frame and then waits for the peer's end
      // of TLS, which a peer may never send: the answer is written by what
      // can run without waiting, and the wait is given up with the socket.
      // What is left of the operation is never run (nothing is read or sent
      // after a close), and goes with the context.
      while (!result && ioc.poll_one() > 0) {
      }
      if (result) return *result;
      beast::get_lowest_layer(stream).socket().close(ignored);
      ioc.stop();
      return beast::error_code(ws::error::closed);
    }
    if (step == Step::Read) {
      beast::get_lowest_layer(stream).socket().cancel(ignored);
      read_cancelled = true;
    } else {
      beast::get_lowest_layer(stream).socket().close(ignored);
    }
    ioc.restart();
    while (!result && ioc.run_one() > 0) {
    }
    return beast::error::timeout;
  }

  // TLS bytes taken off the socket so far.
  std::uint64_t bytes_in() { return BIO_number_read(SSL_get_rbio(stream.next_layer().native_handle())); }

  void drop() {
    beast::error_code ignored;
    beast::get_lowest_layer(stream).socket().close(ignored);
  }

  // Zeros the last message before the buffer is reused.
  void wipe_buffer() {
    const auto data = buffer.data();
    wipe_memory(data.data(), data.size());
    buffer.clear();
  }

  // Wakes the step in hand, from whichever thread abandons the session:
  // the context runs a handler that does nothing, and the step sees the
  // stop.
  struct Wake {
    asio::io_context* ioc;
    void operator()() const {
      asio::post(*ioc, [] {});
    }
  };

  std::chrono::milliseconds timeout;
  asio::io_context ioc;
  std::stop_token abandon;
  // Destroyed before the context: once it is gone, no wake-up comes.
  std::optional<std::stop_callback<Wake>> wake;
  ssl::context tls = client_context();
  Stream stream;
  ReadBuffer buffer;
  // Our close frame went out, or the peer's close arrived: nothing more is
  // sent or read.
  bool closed = false;
  // The peer's close frame arrived during the read in hand.
  bool peer_closed = false;
  // A read was given up at its deadline: the stream reports failure, yet the
  // TLS session under it is whole and can still carry our close frame.
  bool read_cancelled = false;
};

BgsSocket::BgsSocket(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
BgsSocket::~BgsSocket() = default;

Result<std::unique_ptr<BgsSocket>> BgsSocket::connect(std::string_view host_view, std::uint16_t port,
                                                      std::chrono::milliseconds timeout, std::string_view subprotocol,
                                                      const NameResolver& resolver, std::stop_token abandon) {
  const std::string host(host_view);
  // A zero time-out would mean "wait for ever" to the socket layer.
  if (timeout <= std::chrono::milliseconds::zero()) return fail(Error::os(EINVAL));
  auto impl = std::make_unique<Impl>(timeout);
  auto& stream = impl->stream;
  impl->abandon = abandon;
  impl->wake.emplace(abandon, Impl::Wake{&impl->ioc});

  // A name service that never answers must not hold the thread past the
  // step's deadline.
  const auto addresses = TRY(resolve_within(resolver, host, port, timeout, std::move(abandon)));
  if (addresses.empty()) {
    return fail(Error::transport("Battle.net hostname resolved to no addresses"));
  }

  // The first address only; no other is tried.
  tcp::endpoint endpoint;
  std::memcpy(endpoint.data(), &addresses.front().address, addresses.front().length);
  endpoint.resize(addresses.front().length);
  beast::error_code ec = impl->run(
      [&](auto handler) { beast::get_lowest_layer(stream).socket().async_connect(endpoint, std::move(handler)); });
  if (impl->abandon.stop_requested()) return fail(abandoned());
  if (ec == beast::error::timeout) return fail(Error::os(ETIMEDOUT));
  if (ec) return fail(io_error(ec));
  TRY(set_socket_options(beast::get_lowest_layer(stream).socket().native_handle(), timeout));

  const std::string uri_text = fmt::format("wss://{}:{}/", host, port);
  if (auto uri = boost::urls::parse_uri(uri_text); !uri) {
    return fail(Error::transport(fmt::format("invalid BGS URI: {}", uri.error().message())));
  }

  SSL* tls = stream.next_layer().native_handle();
  SSL_set_verify(tls, SSL_VERIFY_PEER, nullptr);
  if (is_ip_literal(host)) {
    // Names go in SNI; an address is matched against the certificate's
    // address entries instead.
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls), host.c_str()) != 1) {
      return fail(handshake_failed("cannot set the expected address"));
    }
  } else if (SSL_set_tlsext_host_name(tls, host.c_str()) != 1 || SSL_set1_host(tls, host.c_str()) != 1) {
    return fail(handshake_failed("cannot set the expected host name"));
  }
  ec = impl->run(
      [&](auto handler) { stream.next_layer().async_handshake(ssl::stream_base::client, std::move(handler)); });
  if (impl->abandon.stop_requested()) return fail(abandoned());
  if (ec) {
    const long verify = SSL_get_verify_result(tls);
    if (verify != X509_V_OK) {
      return fail(handshake_failed(fmt::format("{}: {}", ec.message(), X509_verify_cert_error_string(verify))));
    }
    return fail(handshake_failed(ec.message()));
  }

  ws::stream_base::timeout no_timers;
  no_timers.handshake_timeout = ws::stream_base::none();
  no_timers.idle_timeout = ws::stream_base::none();
  no_timers.keep_alive_pings = false;
  stream.set_option(no_timers);
  stream.set_option(ws::stream_base::decorator([token = std::string(subprotocol)](ws::request_type& request) {
    request.set(http::field::sec_websocket_protocol, token);
  }));
  stream.read_message_max(kMessageLimit);
  stream.control_callback([raw = impl.get()](ws::frame_type kind, beast::string_view) {
    if (kind == ws::frame_type::close) raw->peer_closed = true;
  });
  // One BGS frame is one WebSocket frame: never split a message.
  stream.auto_fragment(false);
  stream.binary(true);

  ws::response_type answer;
  const std::string host_field = fmt::format("{}:{}", host, port);
  ec = impl->run([&](auto handler) { stream.async_handshake(answer, host_field, "/", std::move(handler)); });
  if (impl->abandon.stop_requested()) return fail(abandoned());
  if (ec) return fail(handshake_failed(ec.message()));

  // The WebSocket library does not look at the chosen sub-protocol.
  const auto chosen = answer.find(http::field::sec_websocket_protocol);
  if (chosen == answer.end() || !visible_ascii(chosen->value()) || chosen->value() != subprotocol) {
    impl->drop();
    return fail(unexpected_subprotocol());
  }
  return std::unique_ptr<BgsSocket>(new BgsSocket(std::move(impl)));
}

Result<void> BgsSocket::send_frame(std::span<const std::uint8_t> message) {
  if (impl_->closed) {
    return fail(Error::websocket(beast::error_code(ws::error::closed).message()));
  }
  auto& stream = impl_->stream;
  const auto ec = impl_->run(
      [&](auto handler) { stream.async_write(asio::buffer(message.data(), message.size()), std::move(handler)); });
  if (impl_->abandon.stop_requested()) return fail(abandoned());
  if (ec) return fail(Error::websocket(ec.message()));
  return {};
}

Result<void> BgsSocket::receive_frame(FrameSink& sink) {
  if (impl_->closed) {
    return fail(Error::websocket(beast::error_code(ws::error::closed).message()));
  }
  auto& stream = impl_->stream;
  impl_->wipe_buffer();
  // Pings are answered and pongs absorbed inside the read.
  const auto ec =
      impl_->run([&](auto handler) { stream.async_read(impl_->buffer, std::move(handler)); }, Impl::Step::Read);
  if (impl_->abandon.stop_requested()) return fail(abandoned());
  if (ec == ws::error::closed || impl_->peer_closed) {
    // The library has already sent its close reply.
    impl_->closed = true;
    return fail(Error::transport("BGS websocket received a close frame"));
  }
  if (ec) return fail(Error::websocket(ec.message()));
  if (stream.got_text()) {
    impl_->wipe_buffer();
    return fail(Error::bgs("BGS websocket received a text message"));
  }
  const auto data = impl_->buffer.cdata();
  auto taken =
      sink.take_frame(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data.data()), data.size()));
  impl_->wipe_buffer();
  return taken;
}

Result<void> BgsSocket::close() {
  if (impl_->closed || (!impl_->stream.is_open() && !impl_->read_cancelled)) return {};
  impl_->closed = true;
  // The library's own close waits for the peer's answer; a client close
  // frame without status is six bytes (FIN and opcode 8, the mask bit with
  // length 0, the masking key), written straight to the TLS session.
  std::array<std::uint8_t, 6> frame{0x88, 0x80, 0, 0, 0, 0};
  if (RAND_bytes(frame.data() + 2, 4) != 1) {
    return fail(Error::websocket("cannot make a masking key"));
  }
  auto& tls = impl_->stream.next_layer();
  const auto ec = impl_->run([&](auto handler) { asio::async_write(tls, asio::buffer(frame), std::move(handler)); });
  if (ec) return fail(Error::websocket(ec.message()));
  return {};
}

}  // namespace wire::websocket
