#pragma once

#include <chrono>
#include <expected>
#include <filesystem>

// A lock that copies of the program running side by side take on a file of
// the installation: an flock(2) on the file, made (owner only) when it is
// missing. The system lets it go when the copy ends, however it ends, so a
// crash never leaves the installation locked. Any thread.
namespace update_bridge {

struct LockRefusal {
  // Another copy holds it (still, after any wait asked for).
  bool held_elsewhere = false;
  // Otherwise why the file could not be used (errno); ENOTSUP for a file
  // that is not a regular one (a folder, a pipe, a link).
  int error = 0;
};

class FileLock {
 public:
  // Takes the lock on `file`, waiting at most `patience` while another copy
  // holds it. Never follows a link, never blocks on a pipe.
  static std::expected<FileLock, LockRefusal> take(const std::filesystem::path& file,
                                                   std::chrono::milliseconds patience = {});
  // A lock on a folder itself, without waiting: `shared`, as every copy
  // that uses the folder holds it, or alone, which none of them may hold.
  // Never follows a link.
  static std::expected<FileLock, LockRefusal> on_folder(const std::filesystem::path& folder, bool shared);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace update_bridge
