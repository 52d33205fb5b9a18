#include "native/stream/diagnostic_dump.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace native::stream {

namespace {

std::unexpected<std::string> system_text(int os_error) { return std::unexpected(std::string(std::strerror(os_error))); }

}  // namespace

std::expected<void, std::string> write_diagnostic_dump(const std::string& path, std::span<const std::uint8_t> bytes) {
  // No O_TRUNC here: a file that is not ours is refused before it is touched.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return system_text(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int e = errno;
    ::close(fd);
    return system_text(e);
  }
  if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
    ::close(fd);
    return system_text(EPERM);
  }
  if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, 0) != 0) {
    const int e = errno;
    ::close(fd);
    return system_text(e);
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int e = n < 0 ? errno : EIO;
      ::close(fd);
      return system_text(e);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return system_text(errno);
  return {};
}

}  // namespace native::stream
