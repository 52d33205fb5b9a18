#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "update_bridge/update_error.hpp"

// Unpacks a release archive (tar, optionally gzip-, xz-, bzip2- or
// zstd-compressed, read by the library itself: no other compression, and no
// program is ever started for one) into a fresh folder. Only regular files,
// folders and symbolic links that stay inside the folder (also when
// followed through other links) are written; absolute names, "..", hard
// links, devices, pipes and sockets refuse the whole archive, and so do
// links that take more work to follow than any release's. Files count
// with their whole size against the limit, holes included. The archive's
// modes are not kept: every folder (the folder itself and those the archive
// does not list included) and files any execute bit marks get 0755, other
// files 0644, all narrowed by the umask (so no set-user-id, set-group-id or
// sticky bit, and nothing other users may write); until it is complete the
// folder is closed to other users. A umask that takes rights from the
// owner refuses the unpacking, saying so. At the end every entry must be in
// place, of its kind and size.
namespace update_bridge {

struct ExtractLimits {
  std::uint64_t max_bytes = std::uint64_t(2) << 30;
  std::uint64_t max_entries = 100'000;
};

struct ExtractControl {
  // Called with the share of the archive read so far, 0 to 1, about once
  // per percent. On the extracting thread.
  std::function<void(double)> progress;
  // Set from another thread to stop between two blocks, two entries or two
  // names of a link followed.
  const std::atomic<bool>* stop = nullptr;
};

// `destination` must not exist; it is created, and removed again with
// whatever was written when the archive is refused or cannot be read. A
// stopped extraction returns at once and leaves it, for the caller to
// remove when it has the time. Any thread; the caller gives each
// extraction its own destination.
UpdateResult<void> extract_archive(const std::filesystem::path& archive, const std::filesystem::path& destination,
                                   const ExtractLimits& limits, const ExtractControl& control = {});
// The same for an archive held in memory.
UpdateResult<void> extract_archive(std::span<const std::uint8_t> archive, const std::filesystem::path& destination,
                                   const ExtractLimits& limits, const ExtractControl& control = {});

}  // namespace update_bridge
