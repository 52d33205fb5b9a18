#pragma once

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "error/int128.hpp"

namespace error {

// The kinds in tag order; the numbering is part of the program's contract.
enum class ErrorKind : std::uint8_t {
  Bgs = 0,
  Bsn = 1,
  Metadata = 2,
  Authentication = 3,
  NativeProtocol = 4,
  UnsupportedRoute = 5,
  NativeRejected = 6,
  ResumeRejected = 7,
  IncompleteFrame = 8,
  ServerRejected = 9,
  Transport = 10,
  Io = 11,
  WebSocket = 12,
  Decode = 13,
  Url = 14,
};

// A failure reported by the operating system. `os_error` is the errno value
// when the failure carries one.
struct IoFailure {
  std::string message;
  std::optional<int> os_error;
  friend bool operator==(const IoFailure&, const IoFailure&) = default;
};

// A failure of the WebSocket client, kept as that client's own text.
struct WebSocketFailure {
  std::string message;
  friend bool operator==(const WebSocketFailure&, const WebSocketFailure&) = default;
};

// A Protocol Buffers decode failure: what went wrong, and the (message,
// field) pairs the decoder was inside, in the order they were recorded.
struct DecodeFailure {
  std::string description;
  std::vector<std::pair<std::string, std::string>> context;
  friend bool operator==(const DecodeFailure&, const DecodeFailure&) = default;
};

// A URL parse failure, kept as the URL parser's own text.
struct UrlFailure {
  std::string message;
  friend bool operator==(const UrlFailure&, const UrlFailure&) = default;
};

struct RoutePayload {
  std::uint8_t slot;
  std::uint8_t command;
  friend bool operator==(const RoutePayload&, const RoutePayload&) = default;
};

struct ResumePayload {
  Int128 error;
  Int128 wait;
  friend bool operator==(const ResumePayload&, const ResumePayload&) = default;
};

// The one error value of the whole program. Each kind renders as one text
// through `message()`; that text is what finally reaches the user.
class Error {
 public:
  static Error bgs(std::string text) { return Error(ErrorKind::Bgs, std::move(text)); }
  static Error bsn(std::string text) { return Error(ErrorKind::Bsn, std::move(text)); }
  static Error metadata(std::string text) { return Error(ErrorKind::Metadata, std::move(text)); }
  static Error authentication(std::string text) { return Error(ErrorKind::Authentication, std::move(text)); }
  // The user called the sign-in off (closed the login window, or cancelled
  // the connection while it was open): an authentication error like any
  // other in its text, told apart by `is_cancelled` so that nobody has to
  // read the text for it.
  static Error authentication_cancelled(std::string text) {
    Error e = authentication(std::move(text));
    e.cancelled_ = true;
    return e;
  }
  static Error native_protocol(std::string text) { return Error(ErrorKind::NativeProtocol, std::move(text)); }
  static Error unsupported_route(std::uint8_t slot, std::uint8_t command) {
    return Error(ErrorKind::UnsupportedRoute, RoutePayload{slot, command});
  }
  static Error native_rejected(Int128 code) { return Error(ErrorKind::NativeRejected, code); }
  static Error resume_rejected(Int128 code, Int128 wait) {
    return Error(ErrorKind::ResumeRejected, ResumePayload{code, wait});
  }
  static Error incomplete_frame(std::string text) { return Error(ErrorKind::IncompleteFrame, std::move(text)); }
  static Error server_rejected(std::string text) { return Error(ErrorKind::ServerRejected, std::move(text)); }
  static Error transport(std::string text) { return Error(ErrorKind::Transport, std::move(text)); }
  static Error io(IoFailure failure) { return Error(ErrorKind::Io, std::move(failure)); }
  // An OS failure from an errno value; renders "{description} (os error {n})".
  static Error os(int errno_value);
  // The current errno, taken right after the system call that failed.
  static Error last_os_error();
  static Error websocket(std::string text) { return Error(ErrorKind::WebSocket, WebSocketFailure{std::move(text)}); }
  static Error decode(DecodeFailure failure) { return Error(ErrorKind::Decode, std::move(failure)); }
  static Error url(std::string text) { return Error(ErrorKind::Url, UrlFailure{std::move(text)}); }

  ErrorKind kind() const { return kind_; }
  bool is(ErrorKind kind) const { return kind_ == kind; }

  // The conditions callers act on, so that no caller compares errno values.
  // A socket whose time-out ran out (a read with SO_RCVTIMEO reports this)
  // or that has nothing to give now: EAGAIN or EWOULDBLOCK.
  bool is_would_block() const;
  // A wait cut short by a signal: EINTR.
  bool is_interrupted() const;
  // A wait for input that ended without any, for any of the reasons above
  // or ETIMEDOUT: nothing arrived and nothing was lost, so a loop that polls
  // simply goes round again. Example: Error::os(EAGAIN).is_idle_timeout().
  bool is_idle_timeout() const;
  // The user's own cancel ended the attempt (authentication_cancelled).
  bool is_cancelled() const { return cancelled_; }

  // The payload text of the eleven text kinds (Bgs ... Transport); empty for
  // the others.
  std::string_view text() const;

  // Structured payloads, present only for their own kind.
  const RoutePayload* route() const { return std::get_if<RoutePayload>(&payload_); }
  const ResumePayload* resume() const { return std::get_if<ResumePayload>(&payload_); }
  const IoFailure* io_failure() const { return std::get_if<IoFailure>(&payload_); }
  const DecodeFailure* decode_failure() const { return std::get_if<DecodeFailure>(&payload_); }
  DecodeFailure* decode_failure() { return std::get_if<DecodeFailure>(&payload_); }

  // The rendered text, e.g. "bsn protocol error: value 300 does not fit in 8 bits".
  std::string message() const;

  // Context joining: an Error::Bsn gains "; {context}" after its text; every
  // other kind comes back unchanged and the context is dropped.
  // Example: bsn("T").with_context("A").with_context("B") renders
  // "bsn protocol error: T; A; B".
  Error with_context(std::string_view context) &&;
  Error with_context(std::string_view context) const&;

  friend bool operator==(const Error&, const Error&) = default;

 private:
  using Payload = std::variant<std::string, RoutePayload, Int128, ResumePayload, IoFailure, WebSocketFailure,
                               DecodeFailure, UrlFailure>;

  Error(ErrorKind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}

  ErrorKind kind_;
  Payload payload_;
  bool cancelled_ = false;
};

template <class T>
using Result = std::expected<T, Error>;

// Shorthand for returning a failure: `return fail(Error::bsn("..."));`
inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }

std::ostream& operator<<(std::ostream& out, const Error& e);

}  // namespace error

template <>
struct fmt::formatter<error::Error> : fmt::formatter<std::string_view> {
  template <class Ctx>
  auto format(const error::Error& e, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(e.message(), ctx);
  }
};
