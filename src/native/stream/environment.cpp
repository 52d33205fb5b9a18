#include "native/stream/environment.hpp"

#include <cstdlib>

#include <unistd.h>

#include "metadata/utf8.hpp"

namespace native::stream {

bool env_switch(const char* name) { return std::getenv(name) != nullptr; }

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  if (!metadata::utf8::is_valid(std::string_view(text))) return std::nullopt;
  return text;
}

void trace_line(std::string_view line) {
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

}  // namespace native::stream
