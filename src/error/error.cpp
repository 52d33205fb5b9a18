/*
 * Builds errors from errno values, sorts them for callers that poll, and renders each kind as
 * text. Rendering switches on kind_ and then takes the payload alternative which the factories
 * pair with that kind; std::get throws if the two disagree, so a new kind needs a matching factory
 * and case. The errno tests go through the Io payload and are false for other kinds.
 */
#include "error/error.hpp"

#include <cerrno>
#include <cstring>
#include <ostream>

namespace error {

namespace {

std::string system_description(int errno_value) {
  // strerror_r in its GNU form may return a static string instead of filling
  // the buffer, so use whatever pointer it hands back.
  char buffer[256];
  const char* text = strerror_r(errno_value, buffer, sizeof buffer);
  // The text may lie in the local buffer, so it is copied into a string before the buffer goes
  // away.
  return text != nullptr ? std::string(text) : std::string("unknown error");
}

}  // namespace

Error Error::os(int errno_value) { return io(IoFailure{system_description(errno_value), errno_value}); }

// errno is read before os runs, so the strerror_r call inside cannot alter the code that is
// recorded.
Error Error::last_os_error() { return os(errno); }

namespace {

std::optional<int> os_error_of(const Error& e) {
  const IoFailure* io = e.io_failure();
  return io != nullptr ? io->os_error : std::nullopt;
}

}  // namespace

bool Error::is_would_block() const {
  const auto code = os_error_of(*this);
  // POSIX allows these two to be different values, so both are tested.
  return code && (*code == EAGAIN || *code == EWOULDBLOCK);
}

// An empty optional compares unequal to an int, so an error without an errno gives false.
bool Error::is_interrupted() const { return os_error_of(*this) == EINTR; }

bool Error::is_idle_timeout() const { return is_would_block() || is_interrupted() || os_error_of(*this) == ETIMEDOUT; }

std::string_view Error::text() const {
  // The view points into this error's payload and must not outlive it. WebSocket and Url texts sit
  // in their own structs, so those kinds fall through to the empty view.
  if (const auto* s = std::get_if<std::string>(&payload_)) return *s;
  return {};
}

std::string Error::message() const {
  switch (kind_) {
    case ErrorKind::Bgs: return fmt::format("bgs protocol error: {}", text());
    case ErrorKind::Bsn: return fmt::format("bsn protocol error: {}", text());
    case ErrorKind::Metadata: return fmt::format("metadata error: {}", text());
    case ErrorKind::Authentication: return fmt::format("authentication error: {}", text());
    case ErrorKind::NativeProtocol: return fmt::format("native protocol error: {}", text());
    case ErrorKind::UnsupportedRoute: {
      const auto& r = std::get<RoutePayload>(payload_);
      return fmt::format("unsupported native record route slot={} command={}", r.slot, r.command);
    }
    case ErrorKind::NativeRejected:
      return fmt::format("native server rejected the connection: error={}",
                         int128_to_string(std::get<Int128>(payload_)));
    case ErrorKind::ResumeRejected: {
      const auto& r = std::get<ResumePayload>(payload_);
      return fmt::format("native Battle.net resume was rejected (error={} wait={})", int128_to_string(r.error),
                         int128_to_string(r.wait));
    }
    case ErrorKind::IncompleteFrame: return fmt::format("incomplete frame: {}", text());
    case ErrorKind::ServerRejected: return fmt::format("server rejected the request: {}", text());
    case ErrorKind::Transport: return fmt::format("transport error: {}", text());
    case ErrorKind::Io: {
      const auto& f = std::get<IoFailure>(payload_);
      if (f.os_error) return fmt::format("{} (os error {})", f.message, *f.os_error);
      return f.message;
    }
    case ErrorKind::WebSocket: return std::get<WebSocketFailure>(payload_).message;
    case ErrorKind::Decode: {
      const auto& f = std::get<DecodeFailure>(payload_);
      std::string out = "failed to decode Protobuf message: ";
      // Pairs print in stored order ahead of the description: (A, b), (C, d) and "bad" end the
      // text with "A.b: C.d: bad".
      for (const auto& [message_name, field_name] : f.context) {
        out += fmt::format("{}.{}: ", message_name, field_name);
      }
      out += f.description;
      return out;
    }
    case ErrorKind::Url: return std::get<UrlFailure>(payload_).message;
  }
  // Each case above returns, so this is reached only if kind_ holds no named enumerator.
  return {};
}

Error Error::with_context(std::string_view context) && {
  // Other kinds must leave before the std::get below, which needs a string payload.
  if (kind_ != ErrorKind::Bsn) return std::move(*this);
  auto& s = std::get<std::string>(payload_);
  s.reserve(s.size() + 2 + context.size());
  s += "; ";
  s += context;
  return std::move(*this);
}

Error Error::with_context(std::string_view context) const& {
  Error copy = *this;
  // The move selects the && overload; without it this function would call itself endlessly.
  return std::move(copy).with_context(context);
}

std::ostream& operator<<(std::ostream& out, const Error& e) { return out << e.message(); }

}  // namespace error
