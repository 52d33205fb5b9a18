// Keeping the connection alive, and the end of a session.

#include <limits>
#include <utility>

#include "chat/session/live_chat.hpp"
#include "error/try.hpp"

namespace chat::session {

error::Result<std::int64_t> ping_time_us(std::uint64_t seconds, std::uint32_t nanoseconds) {
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  const std::uint64_t fraction = nanoseconds / 1000;
  if (seconds > (kLimit - 1 - fraction) / 1'000'000) {
    return error::fail(error::Error::native_protocol("system clock exceeds native ping range"));
  }
  return static_cast<std::int64_t>(seconds * 1'000'000 + fraction);
}

error::Result<void> LiveChat::keep_alive() {
  const auto since_epoch = environment_.wall_now().time_since_epoch();
  if (since_epoch.count() < 0) {
    return error::fail(error::Error::native_protocol("system clock is before the Unix epoch"));
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds);
  auto time =
      TRY(ping_time_us(static_cast<std::uint64_t>(seconds.count()), static_cast<std::uint32_t>(nanoseconds.count())));
  auto ping = TRY(protocol_.ping(time));
  return link_->send_record(ping);
}

error::Result<void> LiveChat::maintain_transport() {
  auto frames = TRY(protocol_.transport_control_maintenance(maintenance_counter_));
  maintenance_counter_ -= 2;  // unsigned: wraps modulo 2^32
  TRY(link_->send_record(frames.first));
  return link_->send_record(frames.second);
}

error::Result<void> LiveChat::close(LiveChat session) {
  // The server learns of the end from the closed connection; nothing is
  // written to it. Releasing the link closes the socket and wipes the
  // session secret whatever the shutdown gave.
  return session.link_->shut_down();
}

}  // namespace chat::session
