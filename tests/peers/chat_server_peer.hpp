#pragma once

// A fake chat server on loopback, at the level of records: it accepts one
// client connection and runs a script of named steps (send a record, expect
// a record, switch protection, close). Scripts are tables: a test takes a
// standard script and replaces or appends steps, one switch per variant.
// The peer uses the codec for record bodies but its own HMAC and RC4, so a
// fault in the client's crypto cannot cancel out.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bgs/deployment_settings.hpp"
#include "bsn/bits.hpp"
#include "bsn/value.hpp"
#include "error/error.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace peers {

// The peer's own RC4 keystream, independent of the client's.
class PeerRc4 {
 public:
  explicit PeerRc4(std::span<const std::uint8_t> key);
  void apply(std::span<std::uint8_t> data);

 private:
  std::array<std::uint8_t, 256> s_{};
  std::uint8_t i_ = 0;
  std::uint8_t j_ = 0;
};

// HMAC-SHA256 over the concatenated parts.
std::array<std::uint8_t, 32> peer_hmac(std::span<const std::uint8_t> key,
                                       std::initializer_list<std::span<const std::uint8_t>> parts);

// One record the peer received: its route and its body decoded as a schema value.
struct PeerRecord {
  std::uint8_t slot = 0;
  std::uint8_t command = 0;
  bsn::BsnValue value;
};

// The server's end of one client connection. Runs on the peer's thread.
class PeerSession {
 public:
  PeerSession(const native::protocol::Zo2NativeProtocol& protocol, const bgs::DeploymentSettings& settings,
              std::span<const std::uint8_t> seed, int fd);

  const native::protocol::Zo2NativeProtocol& protocol() const { return protocol_; }
  const bgs::DeploymentSettings& settings() const { return settings_; }
  std::span<const std::uint8_t> seed() const { return seed_; }

  // A record of a named schema type built from (member, value) pairs; the
  // members not given take zero values (see schema_values.hpp).
  error::Result<std::vector<std::uint8_t>> build(std::uint8_t slot, std::uint8_t command, std::string_view type_name,
                                                 native::protocol::FieldList fields) const;
  // Writes bytes as they are (encrypted once send protection is on).
  error::Result<void> send(std::vector<std::uint8_t> bytes);
  error::Result<void> send(std::uint8_t slot, std::uint8_t command, std::string_view type_name,
                           native::protocol::FieldList fields);

  // Reads the next client record, which must have this route; its body is
  // decoded as the named type and the padding must be zero.
  error::Result<PeerRecord> expect(std::uint8_t slot, std::uint8_t command, std::string_view type_name);
  // Reads the next client record with a hand reader: `read_body` is given a
  // reader at the body and returns when it has read all of it.
  error::Result<std::vector<std::uint8_t>> expect_raw(
      const std::function<error::Result<void>(bsn::BitReader&)>& read_body);

  // Session state the handshake steps fill in.
  std::array<std::uint8_t, 16> server_challenge{};
  std::array<std::uint8_t, 16> client_challenge{};
  std::array<std::uint8_t, 64> session_key{};
  std::array<std::uint8_t, 16> local_address_context{};  // this end's address, IPv6 form

  // Protection as the server sees it: it sends with the client's receive
  // label and receives with the client's send label.
  void start_send_protection();
  void start_receive_protection();

  void close();

  // Bytes received and not yet read as a record.
  std::size_t buffered() const { return buffer_.size(); }

 private:
  error::Result<void> fill();

  const native::protocol::Zo2NativeProtocol& protocol_;
  const bgs::DeploymentSettings& settings_;
  std::vector<std::uint8_t> seed_;
  int fd_;
  std::vector<std::uint8_t> buffer_;
  std::unique_ptr<PeerRc4> send_rc4_;
  std::unique_ptr<PeerRc4> receive_rc4_;
};

using PeerStep = std::function<error::Result<void>(PeerSession&)>;

// A script: named steps run in order.
struct Script {
  std::vector<std::pair<std::string, PeerStep>> steps;

  // Swaps the step of that name (aborts when there is none: a test typo).
  Script& replace(std::string_view name, PeerStep step);
  // Removes every step from that name to the end and puts `step` there.
  Script& cut_at(std::string_view name, PeerStep step);
  Script& then(std::string name, PeerStep step);
  // Puts a new step right after the step of that name.
  Script& insert_after(std::string_view name, std::string new_name, PeerStep step);
};

// The server: listens on 127.0.0.1 (ephemeral port), accepts one client and
// runs the script on its own thread.
class ChatServerPeer {
 public:
  ChatServerPeer(native::protocol::Zo2NativeProtocol protocol, bgs::DeploymentSettings settings,
                 std::vector<std::uint8_t> seed, Script script);
  ~ChatServerPeer();
  ChatServerPeer(const ChatServerPeer&) = delete;
  ChatServerPeer& operator=(const ChatServerPeer&) = delete;

  std::uint16_t port() const { return port_; }

  // Waits for the script to end; the failure names the step that failed.
  error::Result<void> finish();

 private:
  void run();

  native::protocol::Zo2NativeProtocol protocol_;
  bgs::DeploymentSettings settings_;
  std::vector<std::uint8_t> seed_;
  Script script_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::optional<error::Error> failure_;
  std::thread thread_;
};

}  // namespace peers
