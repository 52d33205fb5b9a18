#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "update_bridge/archive_extract.hpp"

namespace update_bridge {

// Bounds on every transfer the updater makes.
struct TransferBounds {
  // A transfer that receives nothing for this long fails.
  std::chrono::milliseconds inactivity{20'000};
  // The feed, its signature and the release notes must be complete within
  // this; the archive is bounded by `inactivity` alone.
  std::chrono::milliseconds small_transfer_deadline{30'000};
  int max_redirects = 3;
  std::uint64_t max_archive_bytes = std::uint64_t(512) << 20;
};

// Everything the updater is told rather than finds out. The program's own
// comes from build_update_config(); tests make their own.
struct UpdateConfig {
  // The signed feed, https only; its detached signature is at the same
  // address with ".sig" appended. Empty: updates are off for this build.
  std::string feed_url;
  // The publisher's Ed25519 key, base64 of its 32 bytes.
  std::string public_key;
  // The running program's version, e.g. "0.1.18"; only newer ones are offered.
  std::string current_version;
  // Which of a release's archives fits this machine, e.g. "linux-x86_64".
  std::string platform;
  // The running program (its real path is taken), and its place inside a
  // version folder of the installation.
  std::filesystem::path executable;
  std::string executable_in_version = "bin/valtrice";
  // Authorities trusted besides the system's, as PEM text.
  std::vector<std::string> extra_authorities_pem;
  TransferBounds bounds;
  ExtractLimits extract_limits;
  // Ends the program the way closing its window does, after the new version
  // has been started; empty: the application's quit. Main thread.
  std::function<void()> quit;
};

// The build's own configuration: the feed address and key given to CMake
// (VALTRICE_UPDATE_FEED_URL, VALTRICE_UPDATE_PUBLIC_KEY), or given by the
// environment variables of the same names, which take their place (a run
// against the local service names the service's feed and key); the
// version the program was built as (build_version.hpp), this machine's
// platform and /proc/self/exe; and, trusted besides the system's
// authorities, those of the file SSL_CERT_FILE names, as for the program's
// other connections. Any thread.
UpdateConfig build_update_config();

}  // namespace update_bridge
