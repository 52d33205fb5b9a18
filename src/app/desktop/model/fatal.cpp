/*
 * Writes the message to stderr, flushes it and aborts.
 */
#include "app/desktop/model/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace app::desktop {

void fatal(std::string_view message) {
  // The length bounds the read, since a string_view need not be null-terminated.
  std::fprintf(stderr, "fatal: %.*s\n", int(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace app::desktop
