#include "native/stream/diagnostic_dump.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix/descriptor.hpp"

namespace native::stream {

namespace {

using posix::Descriptor;

std::unexpected<std::string> system_text(int os_error) { return std::unexpected(std::string(std::strerror(os_error))); }

// Replaces the content of the file `at` names in `folder` (AT_FDCWD: the
// working folder) as write_diagnostic_dump() says.
std::expected<void, std::string> write_dump_at(int folder, const char* at, std::span<const std::uint8_t> bytes) {
  // No O_TRUNC here: a file that is not ours is refused before it is touched.
  Descriptor fd(::openat(folder, at, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (fd.get() < 0) return system_text(errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return system_text(errno);
  if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return system_text(EPERM);
  if (::fchmod(fd.get(), 0600) != 0 || ::ftruncate(fd.get(), 0) != 0) return system_text(errno);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return system_text(n < 0 ? errno : EIO);
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd.release()) != 0) return system_text(errno);
  return {};
}

// Makes `folder` and its missing parents, each new one with mode 0700.
// Example: with only "/h" there, "/h/a/b" makes "/h/a" then "/h/a/b".
std::expected<void, std::string> make_folders(const std::string& folder) {
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    if (::mkdir(folder.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) return system_text(errno);
  }
  return {};
}

}  // namespace

std::expected<void, std::string> write_diagnostic_dump(const std::string& path, std::span<const std::uint8_t> bytes) {
  return write_dump_at(AT_FDCWD, path.c_str(), bytes);
}

std::expected<std::string, std::string> diagnostic_folder() {
  std::string cache;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
    cache = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    cache = std::string(home) + "/.cache";
  } else {
    return std::unexpected(std::string("no home folder to keep diagnostics in"));
  }
  while (cache.size() > 1 && cache.back() == '/') cache.pop_back();
  return cache + "/Valtrice/diagnostics";
}

std::expected<std::string, std::string> write_private_dump(std::string_view name, std::span<const std::uint8_t> bytes) {
  auto folder = diagnostic_folder();
  if (!folder) return std::unexpected(folder.error());
  if (auto made = make_folders(*folder); !made) return std::unexpected(made.error());
  // Everything after this works relative to the folder as opened here, so
  // the folder made private is the folder written into.
  const Descriptor directory(::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (directory.get() < 0) return system_text(errno);
  struct stat info {};
  if (::fstat(directory.get(), &info) != 0) return system_text(errno);
  if (info.st_uid != ::geteuid()) return system_text(EPERM);
  if (::fchmod(directory.get(), 0700) != 0) return system_text(errno);
  const std::string file(name);
  if (auto written = write_dump_at(directory.get(), file.c_str(), bytes); !written) {
    return std::unexpected(written.error());
  }
  return *folder + "/" + file;
}

}  // namespace native::stream
