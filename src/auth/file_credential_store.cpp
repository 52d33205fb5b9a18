#include "auth/file_credential_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "bgs/model/kernel_random.hpp"
#include "error/try.hpp"
#include "posix/descriptor.hpp"

namespace auth {

namespace {

using bgs::model::SecretBuffer;
using bgs::model::SecretBytes;
using posix::Descriptor;

constexpr std::string_view kRelativeFolder = "Library/Application Support/Valtrice";
constexpr std::string_view kFileName = "web-credentials.bin";

constexpr std::string_view kNoHome = "could not locate the current user's home directory";
constexpr std::string_view kInvalidLength = "credential cache has an invalid length";
constexpr std::string_view kNotRegular = "credential cache is not a regular file";
constexpr std::string_view kNoParent = "credential cache has no parent directory";

error::Error failure(std::string_view text) { return error::Error::authentication(std::string(text)); }

// "credential cache {step} failed: {system text}".
error::Error step_failure(std::string_view step, int errno_value) {
  return failure(fmt::format("credential cache {} failed: {}", step, error::Error::os(errno_value).message()));
}

// Creates `folder` and its missing ancestors, each new one with mode 0700.
// Example: with only "/h" existing, "/h/a/b" creates "/h/a" then "/h/a/b".
error::Result<void> create_folders(const std::string& folder) {
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string prefix = folder.substr(0, at);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      return error::fail(step_failure("create directory", errno));
    }
  }
  return {};
}

// Writes every byte, retrying partial and interrupted writes.
error::Result<void> write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return error::fail(step_failure("write", errno));
    if (n == 0) return error::fail(failure("credential cache write failed: failed to write whole buffer"));
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return error::fail(step_failure("write", errno));
  return {};
}

}  // namespace

FileCredentialStore FileCredentialStore::default_store() {
  // An empty or relative HOME would put the secret wherever the program was
  // started from: that is no home folder at all.
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return FileCredentialStore(std::nullopt);
  std::string path(home);
  if (path.back() != '/') path += '/';
  path += kRelativeFolder;
  path += '/';
  path += kFileName;
  return FileCredentialStore(std::move(path));
}

error::Result<std::optional<SecretBytes>> FileCredentialStore::load() const {
  if (!path_) return error::fail(failure(kNoHome));
  struct stat entry {};
  if (::lstat(path_->c_str(), &entry) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return error::fail(step_failure("inspect", errno));
  }
  if (!S_ISREG(entry.st_mode)) return error::fail(failure(kNotRegular));
  if (entry.st_size <= 0 || static_cast<std::uint64_t>(entry.st_size) > kMaxCredentialBytes) {
    return error::fail(failure(kInvalidLength));
  }

  // Opened without following a link and without blocking, then checked to
  // be the very entry inspected above: a swap in between is refused, never
  // read through.
  const Descriptor fd(::open(path_->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return std::nullopt;
    if (errno == ELOOP) return error::fail(failure(kNotRegular));
    return error::fail(step_failure("read", errno));
  }
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) return error::fail(step_failure("read", errno));
  if (!S_ISREG(opened.st_mode) || opened.st_dev != entry.st_dev || opened.st_ino != entry.st_ino) {
    return error::fail(failure(kNotRegular));
  }

  // One byte of room beyond the limit shows a file that grew after the
  // inspection. The buffer wipes itself on every path.
  SecretBuffer buffer(kMaxCredentialBytes + 1);
  std::size_t count = 0;
  while (count < buffer.size()) {
    const ssize_t n = ::read(fd.get(), buffer.data() + count, buffer.size() - count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return error::fail(step_failure("read", errno));
    if (n == 0) break;
    count += static_cast<std::size_t>(n);
  }
  if (count == 0 || count > kMaxCredentialBytes) return error::fail(failure(kInvalidLength));
  buffer.resize(count);
  auto secret = SecretBytes::make(std::move(buffer));
  if (!secret) return error::fail(failure(kInvalidLength));
  return std::optional<SecretBytes>(std::move(*secret));
}

error::Result<void> FileCredentialStore::store(const SecretBytes& credentials) const {
  const auto bytes = credentials.expose();
  if (bytes.empty() || bytes.size() > kMaxCredentialBytes) return error::fail(failure(kInvalidLength));
  if (!path_) return error::fail(failure(kNoHome));
  const auto slash = path_->rfind('/');
  if (slash == std::string::npos) return error::fail(failure(kNoParent));
  const std::string folder = slash == 0 ? std::string("/") : path_->substr(0, slash);
  const std::string name = path_->substr(slash + 1);

  TRY(create_folders(folder));
  // Everything after this works relative to the folder as opened here, so
  // the folder made private is the folder written into.
  const Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.valid()) return error::fail(step_failure("secure directory", errno));
  if (::fchmod(directory.get(), 0700) != 0) return error::fail(step_failure("secure directory", errno));

  const std::string temporary =
      fmt::format(".{}.{}-{}.tmp", kFileName, ::getpid(), bgs::model::kernel_random<std::uint64_t>());
  const Descriptor file(
      ::openat(directory.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.valid()) return error::fail(step_failure("create", errno));

  if (auto written = write_all(file.get(), bytes); !written) {
    ::unlinkat(directory.get(), temporary.c_str(), 0);
    return written;
  }
  if (::renameat(directory.get(), temporary.c_str(), directory.get(), name.c_str()) != 0) {
    const int rename_errno = errno;
    ::unlinkat(directory.get(), temporary.c_str(), 0);
    return error::fail(step_failure("replace", rename_errno));
  }
  // Through the descriptor: the file that was just renamed into place, even
  // if the name were swapped again meanwhile.
  if (::fchmod(file.get(), 0600) != 0) return error::fail(step_failure("secure", errno));
  // Makes the rename itself durable; the new file is in place either way.
  (void)::fsync(directory.get());
  return {};
}

error::Result<void> FileCredentialStore::remove() const {
  if (!path_) return error::fail(failure(kNoHome));
  if (::unlink(path_->c_str()) != 0 && errno != ENOENT) {
    return error::fail(step_failure("delete", errno));
  }
  return {};
}

error::Result<std::optional<SecretBytes>> load_for_logon(const CredentialStore& store) {
  auto loaded = store.load();
  if (!loaded && loaded.error().is(error::ErrorKind::Authentication) &&
      (loaded.error().text() == kInvalidLength || loaded.error().text() == kNotRegular)) {
    return std::nullopt;
  }
  return loaded;
}

}  // namespace auth
