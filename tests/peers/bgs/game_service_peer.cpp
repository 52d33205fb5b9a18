// The fake Game Service's one translation unit with Beast in it.

#include "game_service_peer.hpp"

#include <openssl/rand.h>
#include <poll.h>
#include <sys/socket.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <algorithm>
#include <array>
#include <boost/asio/write.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "authentication.pb.h"
#include "connection.pb.h"
#include "game_utilities.pb.h"
#include "rpc.pb.h"
#include "test_pki.hpp"

namespace peers::game_service {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ws = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

using Stream = ws::stream<ssl::stream<tcp::socket>>;

// check_logon puts this string into the logon it expects and compares the bytes, so one changed
// character here makes every parsed logon a violation.
constexpr const char* kClientVersion = "Battle.net Game Service SDK v1.48.2 \"cf68e241e0\"/104 (Jul 14 2026 19:45:54)";

std::string header_bytes(const pb::Header& h) { return h.SerializeAsString(); }

// The exact header of a request of the client: four fields, nothing else.
std::string request_header(std::uint32_t service_hash, std::uint32_t method, std::uint32_t token) {
  // run uses the same shape for the service's own requests, the Callback and Echo rows, so both
  // directions carry these four fields.
  pb::Header h;
  h.set_service_id(0);
  h.set_method_id(method);
  h.set_token(token);
  h.set_service_hash(service_hash);
  return header_bytes(h);
}

// Puts the header's length in front as two bytes, high byte first: a 300-byte header starts with
// 01 2C. handle splits the client's messages by the same layout. Only 16 bits of length are
// written, so the header must stay below 65536 bytes.
std::string frame(const std::string& header, const std::string& body) {
  std::string out;
  out += static_cast<char>(header.size() >> 8);
  out += static_cast<char>(header.size() & 0xFF);
  out += header;
  out += body;
  return out;
}

std::string random_bytes(std::size_t n) {
  std::string out(n, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n));
  return out;
}

// Each has_ call adds 0 or 1, so the sum is the number of typed values set. check_front_request
// demands exactly 1, which also catches an attribute that carries the right value plus a second
// one of another type.
int typed_values(const pb::Variant& v) {
  return v.has_bool_value() + v.has_int_value() + v.has_float_value() + v.has_string_value() + v.has_blob_value() +
         v.has_message_value() + v.has_fourcc_value() + v.has_uint_value() + v.has_entity_id_value();
}

ssl::context server_context(Certificate which) {
  const auto& pki = TestPki::instance();
  const KeyPair& pair = which == Certificate::Trusted          ? pki.trusted_server()
                        : which == Certificate::OtherAuthority ? pki.other_authority_server()
                                                               : pki.other_host_server();
  ssl::context context(ssl::context::tls_server);
  context.use_certificate_chain(asio::buffer(pair.certificate_pem));
  context.use_private_key(asio::buffer(pair.private_key_pem), ssl::context::pem);
  return context;
}

// What one connection keeps between messages.
struct Connection {
  // Callback and Echo rows draw from this one counter, and each new connection starts again at 1.
  std::uint32_t next_token = 1;  // tokens of the service's own requests
  // Holds a token only while an echo of ours is unanswered; with no token here, a response from
  // the client is a violation.
  std::optional<std::uint32_t> echo_token;
  std::string echo_reply_body;
  // Set by a Silence row and never cleared: later requests are still recorded and their headers
  // checked, but get no answer.
  bool silent = false;
};

}  // namespace

// Shared by the service thread, which runs serve, and the thread that owns the peer. The mutex
// guards what changes while both run: seen, issued, stopping and connection_fd. The scenario,
// listen_fd and port are fixed before the service thread starts and are read without it.
struct GameServicePeer::Impl {
  // The certificate comes from the member, not from s, which has been moved from by then. This
  // needs scenario declared before tls, because members are initialized in declaration order.
  explicit Impl(Scenario s) : scenario(std::move(s)), tls(server_context(scenario.certificate)) {}

  // Service thread. Accepts and serves until stopped.
  void serve();
  // Service thread. One connection from the TLS handshake to its end.
  void session(tcp::socket socket);
  // Service thread. False when the connection is to end.
  bool handle(Stream& stream, Connection& c, const std::string& message);
  bool run(Stream& stream, Connection& c, const Table& table, const pb::Header& request);
  void check_logon(const std::string& body, bool& stored);
  void check_front_request(const std::string& body);

  // Takes the mutex itself, which is not recursive, so a caller must not hold it. Recording a
  // violation ends nothing; the caller decides whether the connection goes on.
  void violation(std::string what) {
    std::lock_guard lock(mutex);
    seen.violations.push_back(std::move(what));
  }

  Scenario scenario;
  // The calls on its sockets are all blocking, so nothing runs this context. It must be declared
  // before the acceptor, which is built on it.
  asio::io_context ioc;
  ssl::context tls;
  tcp::acceptor acceptor{ioc};
  std::thread thread;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  Observed seen;
  // Belongs to the peer and not to a connection, so credentials handed out on one connection are
  // recognised in a logon on a later one.
  std::set<std::string> issued;
  bool stopping = false;
  int listen_fd = -1;
  int connection_fd = -1;
  std::uint16_t port = 0;
};

// Serves one connection at a time: while session runs, the next client waits in the listen queue.
void GameServicePeer::Impl::serve() {
  for (;;) {
    beast::error_code ec;
    tcp::socket socket(ioc);
    acceptor.accept(socket, ec);
    {
      std::lock_guard lock(mutex);
      // Testing stopping and publishing the descriptor under one lock leaves the destructor no
      // gap: either it finds the descriptor and shuts it down, or this thread sees stopping and
      // returns. Otherwise a client accepted during shutdown could keep the join waiting.
      if (ec || stopping) return;
      connection_fd = socket.native_handle();
    }
    session(std::move(socket));
    std::lock_guard lock(mutex);
    // Counted after session has returned and its stream is destroyed, so the socket is already
    // closed. A connection whose TLS handshake failed counts too.
    ++seen.connections_ended;
    changed.notify_all();
  }
}

void GameServicePeer::Impl::session(tcp::socket socket) {
  beast::error_code ec;
  Stream stream(std::move(socket), tls);
  // Forgets the socket before the stream closes it, so the destructor never
  // shuts down a number the system has handed out again.
  struct Forget {
    Impl* impl;
    ~Forget() {
      std::lock_guard lock(impl->mutex);
      impl->connection_fd = -1;
    }
  } forget{this};
  // A client that refuses the certificate can make this fail. The session then ends without a
  // violation.
  stream.next_layer().handshake(ssl::stream_base::server, ec);
  if (ec) return;

  beast::flat_buffer buffer;
  http::request<http::string_body> upgrade;
  // The upgrade is read separately from the accept below, so its fields can be inspected before
  // any answer goes out.
  http::read(stream.next_layer(), buffer, upgrade, ec);
  if (ec) return;
  {
    std::lock_guard lock(mutex);
    // A request without the field is recorded as an empty string, so there is one entry for each
    // upgrade read.
    seen.requested_subprotocols.emplace_back(upgrade[http::field::sec_websocket_protocol]);
  }
  if (upgrade.count(http::field::sec_websocket_protocol) != 1) {
    violation("the upgrade request must ask for exactly one sub-protocol");
  }
  for (const auto& field : upgrade) {
    switch (field.name()) {
      case http::field::host:
      case http::field::upgrade:
      case http::field::connection:
      case http::field::sec_websocket_key:
      case http::field::sec_websocket_version:
      case http::field::sec_websocket_protocol: break;
      default: violation("the upgrade request carries " + std::string(field.name_string()));
    }
  }
  const auto answer = scenario.subprotocol;
  const std::string token = scenario.subprotocol_token;
  // The decorator runs while accept builds its response. For an answer that is neither Requested
  // nor Different, the field is left out.
  stream.set_option(ws::stream_base::decorator([answer, token](ws::response_type& response) {
    if (answer == SubprotocolAnswer::Requested) {
      response.set(http::field::sec_websocket_protocol, token);
    } else if (answer == SubprotocolAnswer::Different) {
      response.set(http::field::sec_websocket_protocol, "other.rpc.proto");
    }
  }));
  stream.accept(upgrade, ec);
  if (ec) return;
  stream.binary(true);
  // Without this, Beast may split a long message into several frames; each write is to go out as
  // one.
  stream.auto_fragment(false);
  // Close frames are counted here: a client that does not wait for our
  // reply may reset the connection before the read reports the close.
  stream.control_callback([this, &stream](ws::frame_type kind, beast::string_view payload) {
    // Beast calls this from inside a read on the service thread, so no caller here may hold the
    // mutex while reading.
    std::lock_guard lock(mutex);
    if (kind == ws::frame_type::pong) seen.pongs.emplace_back(payload);
    if (kind == ws::frame_type::close && stream.reason().code == ws::close_code::none &&
        stream.reason().reason.empty()) {
      ++seen.closes_without_status;
    }
  });

  Connection connection;
  for (;;) {
    beast::flat_buffer message;
    stream.read(message, ec);
    // The client's ordinary close also arrives as an error here, so the end of a connection is no
    // violation in itself.
    if (ec) return;
    if (stream.got_text()) violation("the client sent a text message");
    if (!handle(stream, connection, beast::buffers_to_string(message.data()))) return;
  }
}

bool GameServicePeer::Impl::handle(Stream& stream, Connection& c, const std::string& message) {
  if (message.size() < 2) {
    violation("a message without header length");
    return false;
  }
  // The casts matter because char may be signed: a length byte of 80 or above would otherwise be
  // extended to a negative number. The bytes 01 2C give 300.
  const std::size_t length = (static_cast<unsigned char>(message[0]) << 8) | static_cast<unsigned char>(message[1]);
  pb::Header header;
  // The size is tested first, so substr is never silently cut short by a header length that runs
  // past the message.
  if (message.size() < 2 + length || !header.ParseFromString(message.substr(2, length))) {
    violation("a message whose header does not parse");
    return false;
  }
  const std::string raw_header = message.substr(2, length);
  const std::string body = message.substr(2 + length);

  if (header.service_id() == 254) {
    pb::Header expected;
    expected.set_service_id(254);
    expected.set_token(header.token());
    expected.set_status(0);
    // Comparing whole serialized headers, and not single fields, also rejects a reply with an
    // additional field or a missing status.
    if (!c.echo_token || header.token() != *c.echo_token || raw_header != header_bytes(expected) ||
        body != c.echo_reply_body) {
      violation("a response that answers no echo request of ours, or answers it wrongly");
    } else {
      std::lock_guard lock(mutex);
      ++seen.echo_replies;
    }
    // Cleared whether or not the reply was right, so each echo can be answered once and a second
    // response is a violation.
    c.echo_token.reset();
    return true;
  }

  {
    std::lock_guard lock(mutex);
    seen.requests.push_back({header.service_hash(), header.method_id(), header.token(), body});
  }
  // Hash, method and token are copied from the request itself, so this tests only the rest:
  // service_id 0, no further fields and the serializer's own byte form.
  if (raw_header != request_header(header.service_hash(), header.method_id(), header.token())) {
    violation("a request header with other fields than service_id 0, method, token and hash");
  }
  if (c.silent) return true;

  const auto hash = header.service_hash();
  const auto method = header.method_id();
  if (hash == kConnectionService && method == 1) {
    if (header.token() != 0 || body != std::string("\x18\x01", 2)) {
      violation("Connect must use token 0 and the body 18 01");
    }
    // A violation does not change the answer: the scripted table is played either way, and the
    // test finds the fault in what was observed.
    return run(stream, c, scenario.connect, header);
  }
  if (hash == kAuthenticationService && method == 1) {
    bool stored = false;
    check_logon(body, stored);
    return run(stream, c, stored ? scenario.stored_logon : scenario.challenge_logon, header);
  }
  if (hash == kAuthenticationService && method == 7) {
    pb::VerifyWebCredentialsRequest verify;
    // Serializing the parsed request again catches bodies that parse to the right ticket but are
    // written differently, such as one with the ticket field given twice.
    if (!verify.ParseFromString(body) || verify.ticket() != scenario.ticket || body != verify.SerializeAsString()) {
      violation("the ticket request does not carry the login page's ticket");
    }
    return run(stream, c, scenario.ticket_answer, header);
  }
  if (hash == kAuthenticationService && method == 8) {
    // The explicit length is needed because the body ends in two zero bytes; without it the string
    // would stop before them.
    if (body != std::string("\x0D\x32\x53\x00\x00", 5)) {
      violation("GenerateWebCredentials must carry the body 0D 32 53 00 00");
    }
    return run(stream, c, scenario.web_credentials, header);
  }
  if (hash == kGameUtilitiesService && method == 1) {
    check_front_request(body);
    return run(stream, c, scenario.bootstrap, header);
  }
  violation("a request of an unknown service or method");
  // An unknown request goes through run like a scripted one, as a table of one row with status
  // 3011.
  Row refuse;
  refuse.status = 3011;
  return run(stream, c, {refuse}, header);
}

void GameServicePeer::Impl::check_logon(const std::string& body, bool& stored) {
  pb::LogonRequest request;
  if (!request.ParseFromString(body)) {
    violation("the logon request does not parse");
    return;
  }
  pb::LogonRequest expected;
  expected.set_program("S2");
  expected.set_platform("Mc64");
  expected.set_locale("enUS");
  expected.set_version(kClientVersion);
  expected.set_application_version(0);
  expected.set_flag_10(true);
  if (request.has_cached_web_credentials()) {
    // Copied from the request so that the comparison covers the other fields only; whether the
    // credentials are known is decided below.
    expected.set_cached_web_credentials(request.cached_web_credentials());
  }
  if (body != expected.SerializeAsString()) violation("the logon request is not the standard one");
  std::lock_guard lock(mutex);
  // Credentials this peer never issued are no violation: the logon is recorded as false and handle
  // plays the challenge table.
  stored = request.has_cached_web_credentials() && issued.count(request.cached_web_credentials()) > 0;
  seen.logons_with_stored_credentials.push_back(stored);
}

void GameServicePeer::Impl::check_front_request(const std::string& body) {
  pb::ClientRequest request;
  if (!request.ParseFromString(body)) {
    violation("the front request does not parse");
    return;
  }
  const auto& first = scenario.account.first_game_account;
  const bool account_ok = request.has_game_account_id() && request.game_account_id().high() == first[0] &&
                          request.game_account_id().low() == first[1];
  bool attributes_ok = request.attribute_size() == 4;
  const std::pair<const char*, std::string> wanted[] = {{"LogonTokenRequest", "0.0.1"},
                                                        {"environment", "US"},
                                                        {"session_key", scenario.account.session_key},
                                                        {"locale", "enUS"}};
  // The count was checked first, so the index stays in range, and the loop stops at the first
  // attribute that differs. Order matters: the third one must be the session key, as a blob, and
  // the others strings.
  for (int i = 0; attributes_ok && i < 4; ++i) {
    const auto& a = request.attribute(i);
    const bool blob = i == 2;
    attributes_ok = a.name() == wanted[i].first && typed_values(a.value()) == 1 &&
                    (blob ? a.value().blob_value() : a.value().string_value()) == wanted[i].second;
  }
  if (!account_ok) violation("the front request does not name the first game account");
  if (!attributes_ok) violation("the front request's attributes are not the four expected");
  if (request.has_host() || request.has_account_id() || request.has_program() || request.has_client_info()) {
    violation("the front request sets a field it should not");
  }
}

// Plays the rows in order on the service thread, so nothing the client sends is handled until the
// table is done. Returns false when a row ends the connection or a write fails; session then
// returns and closes the socket.
bool GameServicePeer::Impl::run(Stream& stream, Connection& c, const Table& table, const pb::Header& request) {
  beast::error_code ec;
  auto write_binary = [&](const std::string& bytes) {
    stream.binary(true);
    stream.write(asio::buffer(bytes), ec);
    return !ec;
  };
  // A frame written under TLS by hand: a server frame is not masked.
  auto write_raw_frame = [&](std::uint8_t opcode, const std::string& payload) {
    // The 80 bit marks a final frame, so opcode 2 gives the first byte 82.
    std::string bytes(1, static_cast<char>(0x80 | opcode));
    // Lengths below 126 fit in one byte; longer ones are written as 126 and two bytes, high byte
    // first, so 200 becomes 7E 00 C8. The payload must stay below 65536 bytes, since the
    // eight-byte form is not written.
    if (payload.size() < 126) {
      bytes += static_cast<char>(payload.size());
    } else {
      bytes += static_cast<char>(126);
      bytes += static_cast<char>(payload.size() >> 8);
      bytes += static_cast<char>(payload.size() & 0xFF);
    }
    return bytes + payload;
  };
  auto write_dripping = [&](const std::string& bytes, std::chrono::milliseconds pause) {
    // Gives at most eight pieces, and the added 1 keeps the step above zero for short input. For
    // 100 bytes the piece is 13: seven of 13, then one of 9, with seven pauses between them.
    const std::size_t piece = bytes.size() / 8 + 1;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      if (at > 0) std::this_thread::sleep_for(pause);
      asio::write(stream.next_layer(), asio::buffer(bytes.data() + at, std::min(piece, bytes.size() - at)), ec);
      if (ec) return false;
    }
    return true;
  };
  // Reads raw bytes (the client's close, its end of TLS) until the client
  // ends the connection or, when `once`, until the first bytes.
  auto drain_raw = [&](bool once) {
    std::array<char, 512> sink{};
    do {
      // Reads the TCP socket beneath TLS, so the bytes are still encrypted and are only thrown
      // away.
      stream.next_layer().next_layer().read_some(asio::buffer(sink), ec);
    } while (!ec && !once);
  };
  // The close code 1001 in network byte order, the same code the Close row sends through Beast.
  const std::string going_away("\x03\xE9", 2);
  for (const Row& row : table) {
    if (row.pause.count() > 0) {
      {
        std::lock_guard lock(mutex);
        ++seen.pauses_begun;
      }
      // The pause ends early when the client goes (or the service stops):
      // a client that gave up is not waited for, and the next one is served.
      pollfd client{stream.next_layer().next_layer().native_handle(), POLLRDHUP, 0};
      // Zero means the full pause passed and the row is played. Data from the client does not cut
      // it short, since only the hang-up event is asked for. The mutex is not held here, so
      // observed stays usable.
      if (::poll(&client, 1, int(row.pause.count())) != 0) {
        std::lock_guard lock(mutex);
        ++seen.pauses_cut_short;
        changed.notify_all();
        return false;
      }
    }
    switch (row.kind) {
      case RowKind::Response: {
        std::string body = row.body;
        if (row.fresh_web_credentials) {
          const std::string credentials = "WC-" + random_bytes(29);
          {
            std::lock_guard lock(mutex);
            // Stored before the answer is written, so a client that logs on with the credentials
            // straight away finds them known.
            issued.insert(credentials);
            seen.issued_credentials.push_back(credentials);
          }
          body = web_credentials_body(credentials);
        }
        pb::Header h;
        h.set_service_id(254);
        // An offset of 0 answers the request; any other value makes the response carry a different
        // token.
        h.set_token(request.token() + row.token_offset);
        // A row without a status leaves the field out of the header, which is not the same as
        // sending 0.
        if (row.status) h.set_status(*row.status);
        if (row.nested_error) {
          auto* e = h.add_error();
          e->mutable_object_address()->mutable_host()->set_label(3);
          e->mutable_object_address()->mutable_host()->set_epoch(1);
          e->set_status(row.status.value_or(3));
          e->set_service_hash(request.service_hash());
          e->set_method_id(request.method_id());
        }
        if (row.size_delta) {
          // The sum is made in 64 signed bits so that a negative delta works: a 10-byte body with
          // delta -1 is declared as 9. The body itself is sent whole.
          h.set_size(static_cast<std::uint32_t>(static_cast<std::int64_t>(body.size()) + *row.size_delta));
        }
        if (row.drip.count() > 0) {
          // The frame is built by hand because the pieces are written below the WebSocket layer,
          // where Beast adds no frame header.
          if (!write_dripping(write_raw_frame(0x2, frame(header_bytes(h), body)), row.drip)) return false;
        } else if (!write_binary(frame(header_bytes(h), body))) {
          return false;
        }
        break;
      }
      case RowKind::Callback:
        if (!write_binary(frame(request_header(row.service_hash, row.method, c.next_token++), row.body))) {
          return false;
        }
        break;
      case RowKind::Echo: {
        pb::EchoRequest echo;
        echo.ParseFromString(row.body);
        pb::EchoResponse reply;
        // The expected reply repeats only what the row's request has; an absent time or payload
        // must be absent in the answer too.
        if (echo.has_time()) reply.set_time(echo.time());
        if (echo.has_payload()) reply.set_payload(echo.payload());
        // There is one slot for an outstanding echo, so a second Echo row before the reply
        // replaces the first one's token and body.
        c.echo_token = c.next_token++;
        c.echo_reply_body = reply.SerializeAsString();
        if (!write_binary(frame(request_header(kConnectionService, 3, *c.echo_token), row.body))) {
          return false;
        }
        break;
      }
      case RowKind::Ping:
        // Nothing is awaited here: the pong is recorded by the control callback during a later
        // read.
        stream.ping(ws::ping_data(row.body.data(), row.body.size()), ec);
        if (ec) return false;
        break;
      case RowKind::Text:
        stream.text(true);
        stream.write(asio::buffer(row.body), ec);
        // The text setting stays on the stream, so it is put back before anything else is written.
        stream.binary(true);
        if (ec) return false;
        break;
      // Beast's close sends the frame and then waits for the client's own close, unlike the two
      // hand-written variants below.
      case RowKind::Close: stream.close(ws::close_code::going_away, ec); return false;
      case RowKind::CloseThenWait:
        asio::write(stream.next_layer(), asio::buffer(write_raw_frame(0x8, going_away)), ec);
        // Leaves the ending to the client: the service keeps the socket open and answers nothing
        // until the client closes it.
        if (!ec) drain_raw(false);
        return false;
      case RowKind::CloseThenDrop:
        asio::write(stream.next_layer(), asio::buffer(write_raw_frame(0x8, going_away)), ec);
        if (!ec) drain_raw(true);
        // Closes the TCP socket as soon as the client has sent something, without a TLS shutdown.
        stream.next_layer().next_layer().close(ec);
        return false;
      case RowKind::Raw:
        // The body goes out as it stands, without the length and header that frame would add, so a
        // row can hold a malformed message.
        if (!write_binary(row.body)) return false;
        break;
      // The rows after this one are not played, but the connection stays open and is still read.
      case RowKind::Silence: c.silent = true; return true;
    }
  }
  return true;
}

GameServicePeer::GameServicePeer(Scenario scenario, std::uint16_t port)
    : impl_(std::make_unique<Impl>(std::move(scenario))) {
  // Resolving, opening, binding and listening throw on failure. All of it happens before the
  // thread starts, so a failed constructor leaves no thread to join.
  tcp::resolver resolver(impl_->ioc);
  const auto addresses = resolver.resolve(kHost, std::to_string(port));
  const tcp::endpoint endpoint = addresses.begin()->endpoint();
  impl_->acceptor.open(endpoint.protocol());
  // Lets a fixed port be bound again while old connections on it are still in TIME_WAIT.
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  impl_->listen_fd = impl_->acceptor.native_handle();
  // Asked of the socket, because a requested port of 0 makes the system choose one.
  impl_->port = impl_->acceptor.local_endpoint().port();
  // Started last, since serve uses the listening acceptor, and listen_fd and port are read without
  // a lock from here on.
  impl_->thread = std::thread([this] { impl_->serve(); });
}

GameServicePeer::~GameServicePeer() {
  {
    // Wakes the blocked accept or read; the service thread closes its own
    // sockets.
    std::lock_guard lock(impl_->mutex);
    // Set before the shutdowns, so a service thread woken from accept, or coming back to it, finds
    // the flag and returns.
    impl_->stopping = true;
    ::shutdown(impl_->listen_fd, SHUT_RDWR);
    if (impl_->connection_fd >= 0) ::shutdown(impl_->connection_fd, SHUT_RDWR);
  }
  // Joined outside the lock: the service thread needs the mutex to finish its session and would
  // otherwise never end.
  impl_->thread.join();
}

std::uint16_t GameServicePeer::port() const { return impl_->port; }

Observed GameServicePeer::observed() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->seen;
}

Observed GameServicePeer::wait_for_connections(int count) const {
  std::unique_lock lock(impl_->mutex);
  // Returns at once if the count is already reached. After ten seconds it gives up and the caller
  // gets what was seen so far, so a test must still check the count.
  impl_->changed.wait_for(lock, std::chrono::seconds(10), [&] { return impl_->seen.connections_ended >= count; });
  return impl_->seen;
}

}  // namespace peers::game_service
