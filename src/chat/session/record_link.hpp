#pragma once

// The seam under the chat session: where its records come from (one whole
// decoded record per call) and where the records it builds go. The program
// runs the session over the native connection; tests run it over a scripted
// list of records, so the session's rules are tested without a socket.

#include <chrono>
#include <cstdint>
#include <span>

#include "error/error.hpp"
#include "native/client/native_connection.hpp"

namespace chat::session {

class RecordLink {
 public:
  virtual ~RecordLink() = default;

  // Network thread only. The next whole record; the wait is bounded by the
  // link's read time-out, whose expiry is an Error::Io that is an idle
  // time-out.
  virtual error::Result<native::client::ReceivedRecord> next_record() = 0;
  // Network thread only. Writes one record.
  virtual error::Result<void> send_record(std::span<const std::uint8_t> record) = 0;
  // Network thread only. How many bytes of further records have arrived.
  virtual std::size_t buffered_bytes() const = 0;
  // Network thread only. Whether next_record returns at once, without
  // waiting for the server.
  virtual bool record_ready() = 0;
  // Network thread only. The record next_record returns next when it is
  // already whole and decoded, for a look ahead; null when it is not (or
  // the link cannot tell). It lasts until the next call of next_record or
  // drop_ahead, and may be handled where it lies.
  virtual native::client::ReceivedRecord* record_ahead() { return nullptr; }
  // Network thread only. Takes the record record_ahead gave, which the
  // caller handled in place.
  virtual void drop_ahead() {}
  // Network thread only. Reads what has already arrived without waiting
  // for more; whether anything came (never, for a link that cannot tell).
  virtual bool receive_waiting() { return false; }
  // Network thread only. How long next_record waits from now on.
  virtual error::Result<void> set_read_timeout(std::chrono::milliseconds timeout) = 0;
  // Network thread only. Ends the link both ways without writing a byte.
  virtual error::Result<void> shut_down() = 0;
};

// The link of the program: the protected chat server connection.
class ConnectionLink final : public RecordLink {
 public:
  explicit ConnectionLink(native::client::NativeConnection connection) : connection_(std::move(connection)) {}

  error::Result<native::client::ReceivedRecord> next_record() override { return connection_.next_record(); }
  error::Result<void> send_record(std::span<const std::uint8_t> record) override {
    return connection_.send_record(record);
  }
  std::size_t buffered_bytes() const override { return connection_.buffered_bytes(); }
  bool record_ready() override { return connection_.record_ready(); }
  native::client::ReceivedRecord* record_ahead() override { return connection_.record_ahead(); }
  void drop_ahead() override { connection_.drop_ahead(); }
  bool receive_waiting() override { return connection_.receive_waiting(); }
  error::Result<void> set_read_timeout(std::chrono::milliseconds timeout) override {
    return connection_.socket().set_read_timeout(timeout);
  }
  error::Result<void> shut_down() override;

  native::client::NativeConnection& connection() { return connection_; }

 private:
  native::client::NativeConnection connection_;
};

}  // namespace chat::session
