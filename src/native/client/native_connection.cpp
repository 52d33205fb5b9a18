#include "error/try.hpp"
#include "native/client/native_connection.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <fmt/format.h>

#include "bsn/bits.hpp"
#include "native/crypto/hmac.hpp"
#include "native/stream/diagnostic_dump.hpp"
#include "native/stream/environment.hpp"
#include "native/stream/routes.hpp"

namespace native::client {

namespace {

using stream::trace_line;

constexpr std::size_t kChunk = 4096;

// A record of this route is skipped unread, as exactly this many bytes.
constexpr stream::Route kSkipped = stream::routes::kUnmappedClub;
constexpr std::size_t kSkippedLength = 38;

bool trace_errors() { return stream::trace_switches().native_errors; }

// Where a dump the program names itself goes, for the trace line: its path
// in the private folder, or its bare name when there is no such folder.
std::string private_dump_path(const std::string& name) {
  const auto folder = stream::diagnostic_folder();
  return folder ? *folder + "/" + name : name;
}

// Writes a dump into the user's private folder and says so on standard
// error as "{prefix} wrote {} bytes to {}" or "{prefix} could not write {}: {}".
void dump_privately(std::string_view prefix, const std::string& name, std::span<const std::uint8_t> bytes) {
  if (auto written = stream::write_private_dump(name, bytes)) {
    trace_line(fmt::format("{} wrote {} bytes to {}\n", prefix, bytes.size(), *written));
  } else {
    trace_line(fmt::format("{} could not write {}: {}\n", prefix, private_dump_path(name), written.error()));
  }
}
bool trace_routes() { return stream::trace_switches().native_routes; }

// A decimal byte count: optional "+", digits only, no overflow.
std::optional<std::uint64_t> byte_count(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The header fields as they stand at the front of the buffer (at least two
// bytes are there).
stream::RecordRoute parse_header(std::span<const std::uint8_t> bytes) {
  stream::RecordRoute route;
  route.command = bytes[0] & 0x3F;
  if ((bytes[0] & 0x40) == 0) {
    route.body_position = 7;
    return route;
  }
  route.slot = static_cast<std::uint8_t>(((bytes[0] >> 7) << 3) | (bytes[1] & 0x07));
  route.body_position = 11;
  return route;
}

}  // namespace

NativeConnection::NativeConnection(protocol::Zo2NativeProtocol protocol, Socket socket)
    : protocol_(std::move(protocol)), socket_(std::move(socket)) {}

NativeConnection::NativeConnection(NativeConnection&&) noexcept = default;

NativeConnection& NativeConnection::operator=(NativeConnection&& other) noexcept {
  if (this != &other) {
    release();
    protocol_ = std::move(other.protocol_);
    socket_ = std::move(other.socket_);
    buffer_ = std::move(other.buffer_);
    consumed_ = std::exchange(other.consumed_, 0);
    ready_record_ = std::exchange(other.ready_record_, std::nullopt);
    ready_error_ = std::exchange(other.ready_error_, std::nullopt);
    ready_length_ = other.ready_length_;
    last_ = other.last_;
    scan_ = std::exchange(other.scan_, std::nullopt);
    receive_ = std::move(other.receive_);
    send_ = std::move(other.send_);
    secret_ = std::move(other.secret_);
  }
  return *this;
}

NativeConnection::~NativeConnection() { release(); }

void NativeConnection::release() noexcept {
  if (secret_) {
    socket_.shutdown_both();
    secret_.reset();  // wipes the key and its whole allocation
  }
  socket_.close();
}

void NativeConnection::keep_session_secret(bgs::model::SecretBytes secret) { secret_ = std::move(secret); }

std::string NativeConnection::last_record_text() const {
  if (!last_) return "no records";
  return fmt::format("slot={} command={} bytes={}", stream::slot_text(last_->slot), last_->command, last_->length);
}

NativeConnection::Received NativeConnection::receive_chunk(int& os_error) {
  std::uint8_t chunk[kChunk];
  const ssize_t n = ::recv(socket_.fd(), chunk, sizeof chunk, 0);
  if (n > 0) {
    const std::span<std::uint8_t> got(chunk, static_cast<std::size_t>(n));
    if (receive_) receive_->apply(got);
    if (consumed_ > 0) {
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(consumed_));
      consumed_ = 0;
    }
    buffer_.insert(buffer_.end(), got.begin(), got.end());
    return Received::Bytes;
  }
  if (n == 0) return Received::End;
  os_error = errno;
  return Received::Failed;
}

error::Result<void> NativeConnection::receive() {
  int os_error = 0;
  switch (receive_chunk(os_error)) {
    case Received::Bytes: return {};
    case Received::End:
      if (trace_errors() || trace_routes()) {
        trace_line(fmt::format("native-in eof after {} buffered_bytes={} buffer={}\n", last_record_text(),
                               unread().size(), stream::hex_run(unread())));
      }
      return error::fail(error::Error::io(error::IoFailure{"native Battle.net connection closed", std::nullopt}));
    case Received::Failed: break;
  }
  if (os_error == EAGAIN || os_error == EWOULDBLOCK) {
    // The read time-out ends an idle pass five times a second: its text is
    // looked up in the system's message catalogue once, not at every
    // wake-up, whose every page touched costs processor time here.
    static const error::Error timed_out = error::Error::os(os_error);
    return error::fail(timed_out);
  }
  error::Error failure = error::Error::os(os_error);
  if (trace_errors() && !failure.is_would_block() && !failure.is_interrupted()) {
    trace_line(fmt::format("native-in read failed after {} buffered_bytes={}: {}\n", last_record_text(),
                           unread().size(), std::strerror(os_error)));
  }
  return error::fail(std::move(failure));
}

bool NativeConnection::receive_waiting() {
  // Asked first rather than read without blocking: such a read would take
  // a waiting error, which next_record is there to report.
  int waiting = 0;
  if (::ioctl(socket_.fd(), FIONREAD, &waiting) != 0 || waiting <= 0) return false;
  int os_error = 0;
  return receive_chunk(os_error) == Received::Bytes;
}

bool NativeConnection::fill_buffer() {
  const auto& minimum = stream::trace_switches().decode_error_min;
  if (!minimum) return false;
  if (const auto count = byte_count(*minimum); count && unread().size() >= *count) return false;
  int os_error = 0;
  return receive_chunk(os_error) == Received::Bytes;
}

void NativeConnection::trace_decode_error(std::string_view text) {
  if (!trace_errors() && !trace_routes()) return;
  trace_line(fmt::format("native-decode-error {} after {} bytes={}\n", text, last_record_text(), unread().size()));
  // Into the user's private folder unless a path is asked for.
  const auto& asked = stream::trace_switches().decode_error_dump;
  if (!asked) return dump_privately("native-decode-error", "valtrice-decode-buffer.bin", unread());
  if (auto written = stream::write_diagnostic_dump(*asked, unread())) {
    trace_line(fmt::format("native-decode-error wrote {} bytes to {}\n", unread().size(), *asked));
  } else {
    trace_line(fmt::format("native-decode-error could not write {}: {}\n", *asked, written.error()));
  }
}

error::Result<ReceivedRecord> NativeConnection::take_ready() {
  if (ready_error_) {
    error::Error failure = std::move(*ready_error_);
    ready_error_.reset();
    return error::fail(std::move(failure));
  }
  // One return of one object, so that the record is moved out only once.
  error::Result<ReceivedRecord> record(std::move(*ready_record_));
  ready_record_.reset();
  return record;
}

error::Result<ReceivedRecord> NativeConnection::next_record() {
  if (has_ready()) return take_ready();
  std::optional<ReceivedRecord> taken;
  while (true) {
    if (TRY(take_buffered(taken))) return std::move(*taken);
    TRY(receive());
  }
}

bool NativeConnection::record_ready() {
  if (has_ready()) return true;
  auto taken = take_buffered(ready_record_);
  if (!taken) {
    ready_error_ = std::move(taken.error());
    ready_length_ = 0;
    return true;
  }
  if (!*taken) return false;
  ready_length_ = static_cast<std::size_t>(ready_record_->length);
  return true;
}

error::Result<bool> NativeConnection::take_buffered(std::optional<ReceivedRecord>& into) {
  while (true) {
    const std::span<const std::uint8_t> bytes = unread();
    if (bytes.size() < 2) return false;
    const stream::RecordRoute route = parse_header(bytes);
    // A record still arriving is walked as its bytes come and decoded once
    // they are all there.
    if (scan_ && !record_may_be_whole(bytes, route)) return false;

    bsn::BitReader reader(bytes);
    (void)reader.set_position(route.body_position);  // within the two buffered bytes
    auto decoded = protocol_.decode_incoming_from(reader, route);
    // Most records are whole when they are first looked at (a busy
    // channel's lines come many to a read) and are decoded at once, with no
    // walk before. One that is not starts its walk here; a decode fails
    // only for a record that is all there, as when every record was walked
    // first.
    if (!decoded && !scan_ && !record_may_be_whole(bytes, route)) return false;

    if (stream::trace_raw_route(route.slot.has_value(), route.slot.value_or(0), route.command)) {
      trace_line(fmt::format("record-raw slot={} command={} buffered={}\n", stream::slot_text(route.slot),
                             route.command, bytes.size()));
      dump_privately("record-raw", fmt::format("valtrice-record-{}-{}.bin", route.slot.value_or(255), route.command),
                     bytes);
    }

    if (decoded) {
      const std::uint64_t end = reader.position();
      const std::uint64_t length = (end + 7) / 8;
      if (end % 8 != 0) {
        auto padding = reader.read(static_cast<unsigned>(8 - end % 8));
        if (!padding || *padding != 0) {
          decoded = error::fail(error::Error::native_protocol("native record has non-zero padding"));
        }
      }
      if (decoded) {
        if (stream::trace_switches().avatars && route.slot == stream::routes::kAddressQuery.slot &&
            route.command == stream::routes::kAddressQuery.command) {
          trace_line(
              fmt::format("friend-address-wire bits={} bytes={}\n", length * 8, stream::hex_list(bytes.first(length))));
        }
        consume(length);
        if (trace_routes()) {
          trace_line(fmt::format("native-in slot={} command={} type={} bytes={}\n", stream::slot_text(route.slot),
                                 route.command, decoded->first, length));
        }
        if (stream::trace_switches().message_frames) {
          if (const auto* frame = model::incoming_if<model::IncomingKind::MessageFrame>(decoded->second)) {
            trace_line(fmt::format("native-in message-frame {}\n", frame->trace_summary()));
          }
        }
        last_ = LastRecord{route.slot, route.command, length};
        into.emplace(std::move(decoded->second), route, end - route.body_position, length, decoded->first);
        return true;
      }
    }

    const error::Error& failure = decoded.error();
    if (failure.is(error::ErrorKind::UnsupportedRoute)) {
      const auto* r = failure.route();
      if (r->slot == kSkipped.slot && r->command == kSkipped.command) {
        if (bytes.size() < kSkippedLength) return false;
        if (trace_errors() || trace_routes()) {
          trace_line(fmt::format("native-in skipped-unmapped slot={} command={} bytes={}\n", kSkipped.slot,
                                 kSkipped.command, kSkippedLength));
        }
        consume(kSkippedLength);
        continue;
      }
      if (fill_buffer()) continue;
      trace_decode_error(fmt::format("unmapped slot={} command={}", r->slot, r->command));
      return error::fail(failure);
    }
    if (failure.is(error::ErrorKind::IncompleteFrame)) return false;
    if (fill_buffer()) continue;
    trace_decode_error(failure.message());
    return error::fail(failure);
  }
}

bool NativeConnection::record_may_be_whole(std::span<const std::uint8_t> bytes, const stream::RecordRoute& route) {
  if (!scan_) {
    // A route outside the table has no type to say: the decode reports it.
    if (!route.slot) return true;
    auto type = protocol_.incoming_type(*route.slot, route.command);
    if (!type) return true;
    scan_.emplace(*type, route.body_position);
  }
  return scan_->advance(protocol_.metadata(), bytes) != bsn::ExtentScan::Status::NeedMore;
}

error::Result<void> NativeConnection::send_record(std::span<const std::uint8_t> record) {
  if (trace_routes()) {
    auto route = stream::routing_header(record);
    if (route) {
      trace_line(fmt::format("native-out slot={} command={} bytes={}\n", stream::slot_text(route->slot), route->command,
                             record.size()));
    } else {
      trace_line(fmt::format("native-out undecodable bytes={} error={}\n", record.size(), route.error().message()));
    }
  }
  if (record.empty()) return {};
  std::vector<std::uint8_t> encrypted;
  std::span<const std::uint8_t> out = record;
  if (send_) {
    encrypted.assign(record.begin(), record.end());
    send_->apply(encrypted);
    out = encrypted;
  }
  std::size_t written = 0;
  while (written < out.size()) {
    const ssize_t n = ::send(socket_.fd(), out.data() + written, out.size() - written, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return error::fail(error::Error::last_os_error());
    if (n == 0) {
      return error::fail(error::Error::io(error::IoFailure{"failed to write whole buffer", std::nullopt}));
    }
    written += static_cast<std::size_t>(n);
  }
  return {};
}

error::Result<void> NativeConnection::enable_protection(const crypto::SessionProof& proof,
                                                        const bgs::DeploymentSettings& settings) {
  if (receive_ || send_) {
    return error::fail(error::Error::native_protocol("native transport protection is already enabled"));
  }
  const auto receive_key = crypto::hmac_sha256(proof.session_key.bytes(), {settings.receive_label});
  const auto send_key = crypto::hmac_sha256(proof.session_key.bytes(), {settings.send_label});
  receive_ = std::make_unique<crypto::Rc4>(receive_key.bytes());
  send_ = std::make_unique<crypto::Rc4>(send_key.bytes());
  // These bytes followed the resume response and are already encrypted;
  // what was walked of them was not the record they hold.
  receive_->apply(std::span(buffer_).subspan(consumed_));
  scan_.reset();
  return {};
}

}  // namespace native::client
