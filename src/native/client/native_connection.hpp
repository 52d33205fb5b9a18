#pragma once

// The chat server connection: the socket, the receive buffer that turns the
// byte stream into records, one RC4 keystream per direction once protection
// is on, and a copy of the session key once the handshake is done.
// Network thread only; takes no locks.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "bgs/deployment_settings.hpp"
#include "bgs/model/secret_bytes.hpp"
#include "bsn/extent.hpp"
#include "error/error.hpp"
#include "native/client/socket.hpp"
#include "native/crypto/rc4.hpp"
#include "native/crypto/session_proof.hpp"
#include "native/model/incoming_message.hpp"
#include "native/protocol/zo2_native_protocol.hpp"
#include "native/stream/record_route.hpp"

namespace native::client {

// One record as `NativeConnection::next_record` returns it.
struct ReceivedRecord {
  model::IncomingMessage message;
  stream::RecordRoute route;
  std::uint64_t body_bits = 0;  // header end to body end, padding excluded
  std::uint64_t length = 0;     // bytes, padding included
  std::uint32_t type_id = 0;
};

class NativeConnection {
 public:
  // Empty receive buffer, no last record, both protections off.
  NativeConnection(protocol::Zo2NativeProtocol protocol, Socket socket);
  NativeConnection(NativeConnection&&) noexcept;
  NativeConnection& operator=(NativeConnection&&) noexcept;
  NativeConnection(const NativeConnection&) = delete;
  NativeConnection& operator=(const NativeConnection&) = delete;
  // An established connection shuts the socket down both ways and wipes the
  // session secret before closing; otherwise the socket is just closed.
  ~NativeConnection();

  // Blocks until one whole record has arrived and returns it decoded. A
  // read time-out leaves a partial record buffered for the next call.
  error::Result<ReceivedRecord> next_record();

  // Whether next_record will return at once: a whole record (or a record
  // that fails to decode) is buffered. Reads nothing from the socket; what
  // it decodes is kept for next_record.
  bool record_ready();
  // The next record when record_ready holds one that decoded, else null;
  // it stays there for next_record and lasts until then, or until
  // drop_ahead. A caller may handle it where it lies.
  ReceivedRecord* record_ahead() { return record_ready() && ready_record_ ? &*ready_record_ : nullptr; }
  // Forgets the record record_ahead gave, as taken: the caller handled it
  // in place.
  void drop_ahead() { ready_record_.reset(); }
  // Reads what has already reached the socket, at most one receive's
  // worth, without waiting for more; whether any bytes came. An end or an
  // error waiting there is left for next_record to report.
  bool receive_waiting();

  // Sends one record, encrypted (on a copy) once protection is on. An empty
  // record is not sent.
  error::Result<void> send_record(std::span<const std::uint8_t> record);

  // Derives both keystreams from the proof's session key, decrypts what is
  // already buffered and turns both directions on; fails and changes
  // nothing when protection is already on.
  error::Result<void> enable_protection(const crypto::SessionProof& proof, const bgs::DeploymentSettings& settings);

  // Keeps the copy of the session key that marks the connection established.
  void keep_session_secret(bgs::model::SecretBytes secret);

  // The extra receive after a decode error (ZO2_DECODE_ERROR_MIN); true when
  // bytes were appended.
  bool fill_buffer();
  // The decode-error trace and buffer dump (ZO2_TRACE_NATIVE_ERRORS or
  // ZO2_TRACE_NATIVE_ROUTES).
  void trace_decode_error(std::string_view text);

  const protocol::Zo2NativeProtocol& protocol() const { return protocol_; }
  std::size_t buffered_bytes() const { return buffer_.size() - consumed_ + (has_ready() ? ready_length_ : 0); }
  bool protected_receive() const { return receive_ != nullptr; }
  bool protected_send() const { return send_ != nullptr; }
  bool established() const { return secret_.has_value(); }
  Socket& socket() { return socket_; }

 private:
  struct LastRecord {
    std::optional<std::uint8_t> slot;
    std::uint8_t command;
    std::uint64_t length;
  };

  enum class Received { Bytes, End, Failed };
  // One receive call of at most 4096 bytes, decrypted and appended.
  Received receive_chunk(int& os_error);
  error::Result<void> receive();
  // The record record_ready kept, handed out and forgotten.
  error::Result<ReceivedRecord> take_ready();
  // The next record from the bytes already buffered, made in `into`
  // (empty before); false when more are needed. Reads from the socket only
  // for the decode-error diagnostics.
  error::Result<bool> take_buffered(std::optional<ReceivedRecord>& into);
  // Whether the record at the front may be whole: false while the scan of
  // its type says its bits are still arriving.
  bool record_may_be_whole(std::span<const std::uint8_t> bytes, const stream::RecordRoute& route);
  bool has_ready() const { return ready_record_.has_value() || ready_error_.has_value(); }
  std::span<const std::uint8_t> unread() const { return std::span(buffer_).subspan(consumed_); }
  void consume(std::size_t n) {
    consumed_ += n;
    scan_.reset();
  }
  std::string last_record_text() const;
  void release() noexcept;

  protocol::Zo2NativeProtocol protocol_;
  Socket socket_;
  std::vector<std::uint8_t> buffer_;  // received, always in clear
  // The front of the buffer already taken by records: dropped when the
  // next bytes arrive, so that a record costs no move of all that follows.
  std::size_t consumed_ = 0;
  // What record_ready found for next_record: the record decoded in its
  // place (a record is large, and each move of it showed), or why it could
  // not be; and its length in bytes.
  std::optional<ReceivedRecord> ready_record_;
  std::optional<error::Error> ready_error_;
  std::size_t ready_length_ = 0;
  std::optional<LastRecord> last_;
  // How far the record at the front reaches, as its type says, walked as
  // its bytes arrive once a first decode found them short: it is decoded
  // again once they are all there, not at every arrival.
  std::optional<bsn::ExtentScan> scan_;
  std::unique_ptr<crypto::Rc4> receive_;
  std::unique_ptr<crypto::Rc4> send_;
  std::optional<bgs::model::SecretBytes> secret_;
};

}  // namespace native::client
