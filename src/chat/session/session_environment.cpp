#include "chat/session/session_environment.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace chat::session {

namespace {

std::uint32_t kernel_random_u32() {
  std::uint32_t value = 0;
  auto* out = reinterpret_cast<unsigned char*>(&value);
  std::size_t filled = 0;
  while (filled < sizeof value) {
    const ssize_t n = ::getrandom(out + filled, sizeof value - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::abort();  // the kernel's random source is gone: nothing sane to fall back on
    filled += static_cast<std::size_t>(n);
  }
  return value;
}

}  // namespace

SessionEnvironment SessionEnvironment::system() {
  return SessionEnvironment{[] { return std::chrono::steady_clock::now(); },
                            [] { return std::chrono::system_clock::now(); }, kernel_random_u32};
}

}  // namespace chat::session
