/*
 * Plays the server side of one chat connection for a test. ChatServerPeer listens on loopback and
 * starts a thread that accepts one client, wraps the socket in a PeerSession and runs the script's
 * steps on it until one fails or the list ends. Received bytes gather in the session's buffer;
 * expect and expect_raw take whole records from its front and ask fill for more when a record is
 * incomplete. Handshake steps must set session_key before they start protection, as both RC4 keys
 * come from it. The thread stores its failure in failure_, which finish reads after joining.
 */
#include "chat_server_peer.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <fmt/format.h>

#include "bsn/codec.hpp"
#include "error/try.hpp"
#include "schema_values.hpp"

namespace peers {

namespace {

error::Error peer_error(std::string text) { return error::Error::transport("peer: " + text); }

}  // namespace

// RC4 key setup. The key repeats over the 256 rounds, so a 32-byte HMAC is used eight times. The
// key must not be empty, since its size is the divisor.
PeerRc4::PeerRc4(std::span<const std::uint8_t> key) {
  for (int k = 0; k < 256; ++k) s_[k] = static_cast<std::uint8_t>(k);
  for (int k = 0, j = 0; k < 256; ++k) {
    j = (j + s_[k] + key[k % key.size()]) & 0xFF;
    std::swap(s_[k], s_[j]);
  }
}

// XORs the data with the keystream, so the same call encrypts and decrypts. i_, j_ and s_ carry
// over between calls: each byte of a direction must pass through exactly once and in order,
// however it is split into chunks. The casts make the indices wrap from 255 to 0.
void PeerRc4::apply(std::span<std::uint8_t> data) {
  for (auto& byte : data) {
    i_ = static_cast<std::uint8_t>(i_ + 1);
    j_ = static_cast<std::uint8_t>(j_ + s_[i_]);
    std::swap(s_[i_], s_[j_]);
    byte ^= s_[static_cast<std::uint8_t>(s_[i_] + s_[j_])];
  }
}

// The parts are joined before hashing, so their boundaries do not count: "ab" and "c" give the
// same result as "abc".
std::array<std::uint8_t, 32> peer_hmac(std::span<const std::uint8_t> key,
                                       std::initializer_list<std::span<const std::uint8_t>> parts) {
  std::vector<std::uint8_t> message;
  for (auto part : parts) message.insert(message.end(), part.begin(), part.end());
  std::array<std::uint8_t, 32> out{};
  unsigned length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), message.data(), message.size(), out.data(), &length);
  return out;
}

// Copies the seed but keeps references to protocol and settings, which must outlive the session.
PeerSession::PeerSession(const native::protocol::Zo2NativeProtocol& protocol, const bgs::DeploymentSettings& settings,
                         std::span<const std::uint8_t> seed, int fd)
    : protocol_(protocol), settings_(settings), seed_(seed.begin(), seed.end()), fd_(fd) {
  sockaddr_storage local{};
  socklen_t len = sizeof local;
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len) == 0) {
    if (local.ss_family == AF_INET) {
      local_address_context[10] = 0xFF;
      local_address_context[11] = 0xFF;
      std::memcpy(local_address_context.data() + 12, &reinterpret_cast<sockaddr_in*>(&local)->sin_addr, 4);
    } else {
      std::memcpy(local_address_context.data(), &reinterpret_cast<sockaddr_in6*>(&local)->sin6_addr, 16);
    }
  }
}

error::Result<std::vector<std::uint8_t>> PeerSession::build(std::uint8_t slot, std::uint8_t command,
                                                            std::string_view type_name,
                                                            native::protocol::FieldList fields) const {
  auto type = TRY(protocol_.metadata().unique_type_id(type_name));
  auto value = TRY(struct_with(protocol_, type, std::move(fields)));
  return protocol_.encode_request(command, slot, type, value);
}

// Encrypts the whole buffer once, before the loop. A partial write then goes on from the same
// ciphertext; encrypting inside the loop would move the keystream on twice for the same bytes.
error::Result<void> PeerSession::send(std::vector<std::uint8_t> bytes) {
  if (send_rc4_) send_rc4_->apply(bytes);
  std::size_t written = 0;
  while (written < bytes.size()) {
    // MSG_NOSIGNAL makes a write to a closed connection return an error instead of killing the
    // test process with SIGPIPE.
    const ssize_t n = ::send(fd_, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return error::fail(peer_error(fmt::format("send failed: {}", std::strerror(errno))));
    written += static_cast<std::size_t>(n);
  }
  return {};
}

error::Result<void> PeerSession::send(std::uint8_t slot, std::uint8_t command, std::string_view type_name,
                                      native::protocol::FieldList fields) {
  auto bytes = TRY(build(slot, command, type_name, std::move(fields)));
  return send(std::move(bytes));
}

// Appends up to 4096 bytes, decrypting just the new ones, since the buffer already holds
// plaintext. The receive time limit set in run also ends here, as a failed recv.
error::Result<void> PeerSession::fill() {
  std::uint8_t chunk[4096];
  const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
  if (n == 0) return error::fail(peer_error("client closed the connection"));
  if (n < 0) return error::fail(peer_error(fmt::format("receive failed: {}", std::strerror(errno))));
  std::span<std::uint8_t> got(chunk, static_cast<std::size_t>(n));
  if (receive_rc4_) receive_rc4_->apply(got);
  buffer_.insert(buffer_.end(), got.begin(), got.end());
  return {};
}

// Parses from the start of the buffer on each try and removes nothing until read_body succeeds.
// read_body may therefore run several times for one record and must overwrite its output, not add
// to it. Its reader starts at the record's first bit, so it must read the route too.
error::Result<std::vector<std::uint8_t>> PeerSession::expect_raw(
    const std::function<error::Result<void>(bsn::BitReader&)>& read_body) {
  while (true) {
    bsn::BitReader reader(buffer_);
    auto result = read_body(reader);
    if (result) {
      const std::uint64_t end = reader.position();
      // Rounds up to whole bytes. A record that ends at bit 43 takes 6 bytes, and the 5 bits left
      // over must be zero.
      const std::size_t length = static_cast<std::size_t>((end + 7) / 8);
      if (end % 8 != 0) {
        auto padding = reader.read(static_cast<unsigned>(8 - end % 8));
        if (!padding || *padding != 0) return error::fail(peer_error("record padding is not zero"));
      }
      std::vector<std::uint8_t> record(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(length));
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(length));
      return record;
    }
    // Only a record cut short is worth another read. Other errors, such as a wrong route, would
    // not go away with more bytes.
    if (!result.error().is(error::ErrorKind::IncompleteFrame)) return error::fail(result.error());
    TRY(fill());
  }
}

error::Result<PeerRecord> PeerSession::expect(std::uint8_t slot, std::uint8_t command, std::string_view type_name) {
  auto type = TRY(protocol_.metadata().unique_type_id(type_name));
  PeerRecord out;
  auto record = expect_raw([&](bsn::BitReader& reader) -> error::Result<void> {
    // The route takes 6 + 1 + 4 = 11 bits, so the body starts in the middle of a byte.
    auto got_command = TRY(reader.read(6));
    auto flag = TRY(reader.read(1));
    auto got_slot = TRY(reader.read(4));
    if (flag != 1 || got_slot != slot || got_command != command) {
      return error::fail(peer_error(
          fmt::format("expected route ({}, {}), got flag {} ({}, {})", slot, command, flag, got_slot, got_command)));
    }
    auto value = TRY(bsn::BsnCodec::decode_from(protocol_.metadata(), reader, type));
    out.value = std::move(value);
    return {};
  });
  TRY(std::move(record));
  out.slot = slot;
  out.command = command;
  return out;
}

void PeerSession::start_send_protection() {
  send_rc4_ = std::make_unique<PeerRc4>(peer_hmac(session_key, {settings_.receive_label}));
}

// Call this once the last plaintext record has been read. Bytes still in the buffer are then
// already encrypted, and fill decrypts only what it receives later, so they are decrypted here
// first to keep the keystream in step.
void PeerSession::start_receive_protection() {
  receive_rc4_ = std::make_unique<PeerRc4>(peer_hmac(session_key, {settings_.send_label}));
  receive_rc4_->apply(buffer_);
}

// A second call does nothing, so a script step may close the session before run does.
void PeerSession::close() {
  if (fd_ >= 0) {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    fd_ = -1;
  }
}

Script& Script::replace(std::string_view name, PeerStep step) {
  for (auto& [step_name, existing] : steps) {
    if (step_name == name) {
      existing = std::move(step);
      return *this;
    }
  }
  std::fprintf(stderr, "script has no step %.*s\n", static_cast<int>(name.size()), name.data());
  std::abort();
}

// The step keeps its old name. With steps a, b, c, d, cutting at b leaves a and the new b.
Script& Script::cut_at(std::string_view name, PeerStep step) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].first == name) {
      steps.resize(i + 1);
      steps[i].second = std::move(step);
      return *this;
    }
  }
  std::fprintf(stderr, "script has no step %.*s\n", static_cast<int>(name.size()), name.data());
  std::abort();
}

Script& Script::insert_after(std::string_view name, std::string new_name, PeerStep step) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].first == name) {
      steps.emplace(steps.begin() + static_cast<std::ptrdiff_t>(i + 1), std::move(new_name), std::move(step));
      return *this;
    }
  }
  std::fprintf(stderr, "script has no step %.*s\n", static_cast<int>(name.size()), name.data());
  std::abort();
}

Script& Script::then(std::string name, PeerStep step) {
  steps.emplace_back(std::move(name), std::move(step));
  return *this;
}

ChatServerPeer::ChatServerPeer(native::protocol::Zo2NativeProtocol protocol, bgs::DeploymentSettings settings,
                               std::vector<std::uint8_t> seed, Script script)
    : protocol_(std::move(protocol)),
      settings_(std::move(settings)),
      seed_(std::move(seed)),
      script_(std::move(script)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof address;
  // The port is left 0, so bind picks a free one and getsockname reads it back into address.
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), len) != 0 ||
      ::listen(listen_fd_, 1) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &len) != 0) {
    std::fprintf(stderr, "test peer cannot listen: %s\n", std::strerror(errno));
    std::abort();
  }
  port_ = ntohs(address.sin_port);
  // Started last, when the socket listens and port_ is set, because the thread uses the other
  // members at once.
  thread_ = std::thread([this] { run(); });
}

ChatServerPeer::~ChatServerPeer() {
  // Still joinable means finish was not called. Shutting down the listening socket wakes a thread
  // that waits in accept4, so join can return; a session already running is waited for.
  if (thread_.joinable()) {
    ::shutdown(listen_fd_, SHUT_RDWR);
    thread_.join();
  }
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

void ChatServerPeer::run() {
  const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) {
    failure_ = peer_error("no client connected");
    return;
  }
  // A client that stops talking must not hang the test.
  timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  PeerSession session(protocol_, settings_, seed_, fd);
  for (auto& [name, step] : script_.steps) {
    if (auto r = step(session); !r) {
      failure_ = peer_error(fmt::format("step {}: {}", name, r.error().message()));
      break;
    }
  }
  // Also reached after a failed step, so the client sees the connection end.
  session.close();
}

// Joining first makes failure_ readable without a lock, as the thread that wrote it is gone. Later
// calls skip the join and return the same result.
error::Result<void> ChatServerPeer::finish() {
  if (thread_.joinable()) thread_.join();
  if (failure_) return error::fail(*failure_);
  return {};
}

}  // namespace peers
