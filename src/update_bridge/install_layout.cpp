/*
 * Locates the per-user installation a program runs from and makes the file system changes that
 * move it from one version to the next. An InstallLayout found once from the program's own path is
 * handed to the other functions, which derive their paths from it. During an update the order is
 * take_update_lock, remove_leftovers, finish_unpacking, then switch_current. The state they share
 * is on disk: the "current" link, the version folders and the locks.
 */
#include "update_bridge/install_layout.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "update_bridge/folder_removal.hpp"
#include "update_bridge/update_feed.hpp"

namespace update_bridge {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNotUpdatable =
    "This copy of Valtrice is not installed in a folder it can update (a system package or a "
    "development build): update it the way it was installed.";

// Creating, renaming or removing an entry in a folder takes both write and search permission on
// it, so both are asked for.
bool writable(const fs::path& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

// The version folder "current" names, e.g. "0.1.18" for "versions/0.1.18".
std::string current_version_name(const InstallLayout& layout) {
  std::error_code ec;
  const fs::path target = fs::read_symlink(layout.current(), ec);
  // The link must be relative and exactly one level below "versions":
  // "/home/u/app/versions/0.1.18" has another parent and gives the empty name, which stands for
  // "no usable link".
  if (ec || target.parent_path() != "versions") return {};
  return target.filename().string();
}

bool executable_file(const fs::path& path) {
  struct stat st {};
  // stat follows links, so a link to a program passes. The regular-file test is needed because a
  // folder one may enter also passes X_OK.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

UpdateResult<InstallLayout> find_install_layout(const fs::path& executable, std::string_view executable_in_version) {
  std::error_code ec;
  // The links are resolved first: started through "current", the path would otherwise show no
  // version folder to walk up to.
  const fs::path real = fs::canonical(executable, ec);
  if (ec) return update_failure(kNotUpdatable);
  // Walk up from the program by as many parts as it has inside its version.
  const fs::path inside(executable_in_version);
  fs::path version_folder = real;
  // With "bin/valtrice" there are two parts, so /home/u/app/versions/0.1.18/bin/valtrice goes up
  // twice, to /home/u/app/versions/0.1.18.
  for ([[maybe_unused]] const fs::path& part : inside) version_folder = version_folder.parent_path();
  // The walk counts parts without comparing them: lib/valtrice would reach the same folder, and
  // only joining the path again shows the difference.
  if (version_folder / inside != real) return update_failure(kNotUpdatable);
  const fs::path versions = version_folder.parent_path();
  if (versions.filename() != "versions") return update_failure(kNotUpdatable);
  InstallLayout layout{versions.parent_path(), version_folder.filename().string()};
  // symlink_status looks at the link itself. If it fails, the status it returns is not a symlink,
  // so an error ends up as a refusal too.
  if (!fs::is_symlink(fs::symlink_status(layout.current(), ec)) || current_version_name(layout).empty()) {
    return update_failure(kNotUpdatable);
  }
  // Both are written to: the link is replaced in the root, and version folders are renamed and
  // removed in "versions".
  if (!writable(layout.root) || !writable(versions)) return update_failure(kNotUpdatable);
  return layout;
}

UpdateResult<FileLock> take_update_lock(const InstallLayout& layout) {
  auto lock = FileLock::take(layout.update_lock());
  if (lock) return std::move(*lock);
  if (lock.error().held_elsewhere) {
    return update_failure(
        "Another copy of Valtrice is updating this installation: once it has installed the update, or its "
        "update panel has been closed, try again.");
  }
  const std::string why = lock.error().error == ENOTSUP ? "it is not a file" : std::strerror(lock.error().error);
  return update_failure("The update lock of this installation (" + shown_outside_text(layout.update_lock().string()) +
                        ") cannot be used (" + why + "): remove it, and try again.");
}

std::optional<FileLock> mark_running_version(const InstallLayout& layout) {
  // switch_current tries the same lock on a folder, with false, before it removes it, and leaves
  // the folder when the lock is held elsewhere.
  auto mark = FileLock::on_folder(layout.version_folder(layout.running), true);
  if (!mark) return std::nullopt;
  return std::move(*mark);
}

void remove_leftovers(const InstallLayout& layout) {
  std::error_code ec;
  remove_folder(layout.staging());
  // This is the link switch_current prepares before its rename. Removing it takes away the link
  // alone, not the version it names.
  fs::remove(layout.root / "current.new", ec);
  for (const auto& entry : fs::directory_iterator(layout.versions(), ec)) {
    // The extension starts at the last dot: "0.1.19.partial" gives ".partial" and is removed,
    // "0.1.19" gives ".19" and stays.
    if (entry.path().extension() == ".partial") remove_folder(entry.path());
  }
}

UpdateResult<void> not_installed_yet(const InstallLayout& layout, std::string_view version) {
  if (current_version_name(layout) != version) return {};
  return update_failure("Valtrice " + std::string(version) +
                        " is already installed: quit this copy and start Valtrice again to use it.");
}

UpdateResult<void> finish_unpacking(const InstallLayout& layout, std::string_view version,
                                    std::string_view executable_in_version) {
  const fs::path partial = layout.partial_folder(version);
  if (!executable_file(partial / fs::path(executable_in_version))) {
    return update_failure("The update does not contain the Valtrice program.");
  }
  // This has to come before the removal below: if "current" already names this version, that
  // removal would delete the installation in use.
  if (auto fresh = not_installed_yet(layout, version); !fresh) return fresh;
  const fs::path final_folder = layout.version_folder(version);
  std::error_code ec;
  // A rename cannot replace a folder that has something in it, so an earlier attempt is cleared
  // away first.
  remove_folder(final_folder);
  fs::rename(partial, final_folder, ec);
  if (ec) return update_failure("The update could not be put in place: " + ec.message() + ".");
  return {};
}

UpdateResult<void> switch_current(const InstallLayout& layout, std::string_view version) {
  // Read before the rename, since afterwards "current" names the new version and the old one could
  // no longer be spared below.
  const std::string previous = current_version_name(layout);
  const fs::path staged_link = layout.root / "current.new";
  std::error_code ec;
  fs::remove(staged_link, ec);
  // The target is relative to the root, the one form current_version_name accepts.
  fs::create_directory_symlink(fs::path("versions") / std::string(version), staged_link, ec);
  if (ec) return update_failure("The update could not be installed: " + ec.message() + ".");
  // rename(2) replaces the old link atomically: "current" always names a
  // complete version.
  if (std::rename(staged_link.c_str(), layout.current().c_str()) != 0) {
    // errno is saved at once, because the removal that follows may overwrite it.
    const std::error_code failure(errno, std::generic_category());
    fs::remove(staged_link, ec);
    return update_failure("The update could not be installed: " + failure.message() + ".");
  }
  // The switch has already succeeded here, so a folder that cannot be listed or removed does not
  // turn the result into a failure.
  for (const auto& entry : fs::directory_iterator(layout.versions(), ec)) {
    const std::string name = entry.path().filename().string();
    // Up to three names stay: with this copy running 0.1.17, "current" at 0.1.18 and 0.1.19 being
    // installed, all three are kept.
    if (name == version || name == previous || name == layout.running) continue;
    if (!valid_version(name)) continue;
    // A copy left open across two updates still runs from its version (its
    // login helper and resources are read from there as it goes on): that
    // folder stays until an update finds it unused.
    const auto alone = FileLock::on_folder(entry.path(), false);
    if (!alone && alone.error().held_elsewhere) continue;
    remove_folder(entry.path());
  }
  return {};
}

}  // namespace update_bridge
