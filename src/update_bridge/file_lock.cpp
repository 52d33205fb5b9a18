/*
 * Takes flock(2) locks without blocking in the call and ties each to one descriptor. Taking one
 * yields either the lock or a refusal that tells a busy lock from an error. Moves leave -1 behind,
 * so the descriptor is closed once.
 */
#include "update_bridge/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

namespace update_bridge {

std::expected<FileLock, LockRefusal> FileLock::take(const std::filesystem::path& file,
                                                    std::chrono::milliseconds patience) {
  // Not inherited by the programs this one starts (the new version it
  // relaunches into above all), which would hold it after this one ends.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  // O_NOFOLLOW fails on a link with ELOOP, and opening a folder for writing gives EISDIR.
  if (fd < 0) return std::unexpected(LockRefusal{false, errno == ELOOP || errno == EISDIR ? ENOTSUP : errno});
  // Owns the descriptor from here, so every early return below closes it.
  FileLock lock(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::unexpected(LockRefusal{false, ENOTSUP});
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return std::unexpected(LockRefusal{false, errno});
    // Without patience the first busy answer ends it; with 25 ms, tries come at about 0, 10, 20
    // and 30 ms.
    if (std::chrono::steady_clock::now() >= deadline) return std::unexpected(LockRefusal{true, 0});
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return lock;
}

std::expected<FileLock, LockRefusal> FileLock::on_folder(const std::filesystem::path& folder, bool shared) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(LockRefusal{false, errno == ELOOP || errno == ENOTDIR ? ENOTSUP : errno});
  FileLock lock(fd);
  while (::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return std::unexpected(LockRefusal{errno == EWOULDBLOCK, errno == EWOULDBLOCK ? 0 : errno});
  }
  return lock;
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    // Lets go of the lock held so far, which the overwritten descriptor would otherwise keep until
    // the process ends.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// Closing the only descriptor of the open file lets the lock go.
FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace update_bridge
