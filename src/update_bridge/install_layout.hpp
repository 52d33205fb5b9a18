#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "update_bridge/file_lock.hpp"
#include "update_bridge/update_error.hpp"

// The per-user installation the updater can switch between versions:
//
//   <root>/versions/0.1.18/bin/valtrice    one folder per installed version
//   <root>/versions/0.1.19/bin/valtrice
//   <root>/current -> versions/0.1.19      what the desktop entry starts
//   <root>/staging/                        downloads in progress
//   <root>/feed-serial                     the newest feed serial accepted
//   <root>/feed-serial.lock                taken while a check writes it
//   <root>/update.lock                     held by the copy that updates
//
// A new version is unpacked next to the others as "<version>.partial",
// renamed when complete, and made current by replacing the link in one
// rename, so a crash at any point leaves a working installation. Copies of
// the program may run side by side; one at a time downloads, unpacks and
// installs, holding the update lock from the download until its session
// ends, and only that one touches staging/, the unpacked folders and
// "current".
namespace update_bridge {

struct InstallLayout {
  std::filesystem::path root;
  // The folder of the version this program runs from, e.g. "0.1.18".
  std::string running;

  std::filesystem::path versions() const { return root / "versions"; }
  std::filesystem::path current() const { return root / "current"; }
  std::filesystem::path staging() const { return root / "staging"; }
  std::filesystem::path feed_serial() const { return root / "feed-serial"; }
  std::filesystem::path update_lock() const { return root / "update.lock"; }
  std::filesystem::path version_folder(std::string_view version) const { return versions() / std::string(version); }
  std::filesystem::path partial_folder(std::string_view version) const {
    return versions() / (std::string(version) + ".partial");
  }
  std::filesystem::path download_file(std::string_view version) const {
    return staging() / (std::string(version) + ".download");
  }
};

// Finds the installation the running program belongs to, from its real path
// (e.g. /proc/self/exe) and the program's place inside a version folder
// ("bin/valtrice"). A program elsewhere (a system package, a build tree) or
// in a folder the user cannot write has none, and the reason says so.
UpdateResult<InstallLayout> find_install_layout(const std::filesystem::path& executable,
                                                std::string_view executable_in_version);

// Takes the update lock without waiting. Another copy updating, or a lock
// file that cannot be used, is a failure that says what to do.
UpdateResult<FileLock> take_update_lock(const InstallLayout& layout);

// Marks the version this copy runs from as in use for as long as the lock
// is held, so that an update another copy installs meanwhile removes
// nothing this one still runs from. None when the folder cannot be locked:
// the copy then runs unmarked, as one of an older version does.
std::optional<FileLock> mark_running_version(const InstallLayout& layout);

// Removes unfinished downloads and unpacked folders an earlier run left.
// Only for the holder of the update lock: without it they may be another
// copy's work in progress.
void remove_leftovers(const InstallLayout& layout);

// Fails when "current" already names `version`: a copy left open across
// that update is offered it again, and only needs to be started anew.
UpdateResult<void> not_installed_yet(const InstallLayout& layout, std::string_view version);

// Renames the unpacked "<version>.partial" to "<version>" once it holds an
// executable program at `executable_in_version`; replaces a folder of that
// name left by an earlier attempt that was never made current.
UpdateResult<void> finish_unpacking(const InstallLayout& layout, std::string_view version,
                                    std::string_view executable_in_version);

// Points "current" at versions/<version> in one rename, then removes every
// version folder except the new one, the one "current" named before and
// those a copy still runs from.
UpdateResult<void> switch_current(const InstallLayout& layout, std::string_view version);

}  // namespace update_bridge
