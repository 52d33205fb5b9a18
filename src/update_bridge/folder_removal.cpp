#include "update_bridge/folder_removal.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace update_bridge {

namespace fs = std::filesystem;

namespace {

// Gives the owner every right on a real folder; a link is left alone, so
// nothing outside the tree is touched.
bool open_up(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(path, ec))) return false;
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  return true;
}

}  // namespace

bool remove_folder(const fs::path& path) {
  std::error_code ec;
  if (open_up(path)) {
    // Each folder is opened up when it is reached, before the walk enters
    // it; the walk follows no link.
    fs::recursive_directory_iterator walk(path, ec);
    for (; !ec && walk != fs::recursive_directory_iterator(); walk.increment(ec)) open_up(walk->path());
  }
  fs::remove_all(path, ec);
  // Only "nothing there" counts (symlink_status would report that very
  // absence as an error).
  struct stat st {};
  return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace update_bridge
