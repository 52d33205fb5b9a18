/*
 * Packs an update release in memory and serves it to clients from a local feed peer. start()
 * collects the files, archives them, signs archive and feed with one key, and registers the
 * routes; the values it stores in the object are what the accessors later report. news() reads the
 * peer's request log and recognises the paths that start() registered.
 */
#include "update_release.hpp"

#include <algorithm>
#include <ctime>
#include <utility>

#include <fmt/format.h>

#include "release_kit.hpp"
#include "update_bridge/update_config.hpp"
#include "update_feed_peer.hpp"

// What CMake tells this file alone: where this build puts what a release
// holds, and the version the next release program was built as.
#ifndef VALTRICE_NEXT_VERSION
#define VALTRICE_NEXT_VERSION ""
#endif
#ifndef VALTRICE_NEXT_RELEASE_PROGRAM
#define VALTRICE_NEXT_RELEASE_PROGRAM ""
#endif
#ifndef VALTRICE_RELEASE_LOGIN_HELPER
#define VALTRICE_RELEASE_LOGIN_HELPER ""
#endif
#ifndef VALTRICE_RELEASE_RESOURCES
#define VALTRICE_RELEASE_RESOURCES ""
#endif

namespace local_service {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Long enough to watch the progress bar move, and to start a second copy
// of the program while the first one downloads.
constexpr auto kDownloadTime = 6s;

// A fmt format string: {0} becomes the version offered and {1} the version this build runs as, so
// a literal brace in the text would have to be doubled.
constexpr const char* kNotes = R"(# Valtrice {0}

This is the update of the **local service**: the build you are running,
under the next version number, signed with the service's own key.

- The feed, these notes and the archive come from the service over HTTPS,
  with its test authority.
- The archive's signature is checked before it is unpacked, and every entry
  must be in place before the version is accepted.
- **Relaunch** makes {0} current and starts it; {1} stays beside it.

While one copy of Valtrice updates, another copy that is offered the
update says so and leaves the installation alone.
)";

// The files of a release, under the names they have in a version folder.
std::expected<std::vector<std::pair<std::string, fs::path>>, std::string> release_files() {
  const fs::path program = VALTRICE_NEXT_RELEASE_PROGRAM;
  const fs::path helper = VALTRICE_RELEASE_LOGIN_HELPER;
  const fs::path resources = VALTRICE_RELEASE_RESOURCES;
  std::error_code ec;
  // An unset macro leaves an empty path, which the message words as "it"; a path that names no
  // regular file is quoted instead. Passing ec turns a missing file into false rather than an
  // exception.
  if (program.empty() || !fs::is_regular_file(program, ec)) {
    return std::unexpected(
        fmt::format("this build has no release to offer: build the target valtrice_next_release first (scripts/run "
                    "--update does), which makes {}",
                    program.empty() ? "it" : program.string()));
  }
  if (!fs::is_regular_file(helper, ec) || !fs::is_directory(resources, ec)) {
    return std::unexpected("this build has no login helper or no images to put in a release: build valtrice first");
  }
  std::vector<std::pair<std::string, fs::path>> files = {{"bin/valtrice", program}, {"bin/valtrice_web_login", helper}};
  std::vector<std::pair<std::string, fs::path>> images;
  for (const auto& entry : fs::recursive_directory_iterator(resources, ec)) {
    if (entry.is_regular_file(ec)) {
      // The path below the resources folder is kept: icons/a.png there becomes
      // Resources/icons/a.png in the archive.
      images.emplace_back("Resources/" + fs::relative(entry.path(), resources, ec).string(), entry.path());
    }
  }
  // Directory iteration has no specified order, so sorting by archive name makes the order
  // repeatable. The two programs are outside this list and stay in front.
  std::sort(images.begin(), images.end());
  files.insert(files.end(), images.begin(), images.end());
  return files;
}

}  // namespace

std::expected<std::unique_ptr<UpdateRelease>, std::string> UpdateRelease::start(const fs::path& kept,
                                                                                std::uint16_t port) {
  auto files = release_files();
  if (!files) return std::unexpected(files.error());
  // The constructor is private, which std::make_unique cannot reach.
  std::unique_ptr<UpdateRelease> release(new UpdateRelease);
  // Port 0 skips this attempt. If the constructor throws, peer_ stays null, and that is what
  // selects the fallback below.
  if (port != 0) {
    try {
      release->peer_ = std::make_unique<peers::update_feed::UpdateFeedPeer>(port);
    } catch (const std::exception&) {
      // Taken: another port follows.
    }
  }
  if (!release->peer_) release->peer_ = std::make_unique<peers::update_feed::UpdateFeedPeer>();
  peers::update_feed::UpdateFeedPeer& peer = *release->peer_;

  const peers::update_feed::SigningKey key(kept / "update-signing-key.pem");
  const std::string version = VALTRICE_NEXT_VERSION;
  const std::string archive = peers::update_feed::make_tar_zst(*files);
  const std::string notes = fmt::format(kNotes, version, update_bridge::build_update_config().current_version);
  peers::update_feed::FeedRelease item;
  item.version = version;
  item.archive_url = peer.url("/valtrice-" + version + ".tar.zst");
  // Length and signature are taken from the same bytes that the archive route serves, so the
  // archive must not change after this point.
  item.length = archive.size();
  item.signature_base64 = key.sign_base64(archive);
  item.title = "Valtrice " + version;
  item.description = "The local service's release: this build as Valtrice " + version + ".";
  item.release_notes_url = peer.url("/notes.md");
  // The hash covers the notes after formatting, exactly as /notes.md returns them.
  item.release_notes_sha256 = peers::update_feed::sha256_hex(notes);
  item.platform = update_bridge::build_update_config().platform;
  // Later than any feed an earlier run signed, which the client refuses
  // to go back behind.
  const std::string feed = peers::update_feed::make_feed({item}, std::uint64_t(std::time(nullptr)));
  peer.set("/feed.json", {200, "application/json", feed});
  // The signature is over this exact feed text. Building the feed a second time could give another
  // timestamp, and the signature would no longer match.
  peer.set("/feed.json.sig", {200, "text/plain", key.sign_base64(feed)});
  peer.set("/notes.md", {200, "text/markdown; charset=utf-8", notes});
  peers::update_feed::Route download{200, "application/zstd", archive};
  download.spread = kDownloadTime;
  peer.set("/valtrice-" + version + ".tar.zst", std::move(download));

  release->feed_url_ = peer.url("/feed.json");
  release->public_key_ = key.public_key_base64();
  release->version_ = version;
  // Must equal the path of the archive route, since news() compares requests with it to count
  // downloads.
  release->archive_path_ = "/valtrice-" + version + ".tar.zst";
  release->archive_size_ = archive.size();
  return release;
}

// Defined here because the header only forward-declares UpdateFeedPeer, and the unique_ptr needs
// the complete type to delete it.
UpdateRelease::~UpdateRelease() = default;

std::uint16_t UpdateRelease::port() const { return peer_->port(); }

std::string UpdateRelease::description() const {
  // One MB is 1048576 bytes here: 222298112 bytes print as 212.0 MB.
  return fmt::format("Valtrice {} ({:.1f} MB)", version_, double(archive_size_) / 1048576.0);
}

std::vector<std::string> UpdateRelease::news() {
  const std::vector<std::string> requests = peer_->requests();
  std::vector<std::string> out;
  // requests_seen_ is the index of the first request not yet reported, which relies on the log
  // only growing at its end. With 3 seen and 5 logged, entries 3 and 4 are examined and it ends at
  // 5. Other paths, such as /feed.json.sig, are passed over without a line.
  for (; requests_seen_ < requests.size(); ++requests_seen_) {
    const std::string& path = requests[requests_seen_];
    if (path == "/feed.json") out.push_back(fmt::format("a client fetches the update feed (fetch {})", ++feeds_));
    if (path == "/notes.md") out.push_back(fmt::format("a client fetches the release notes (fetch {})", ++notes_));
    if (path == archive_path_) {
      out.push_back(fmt::format("a client downloads the update archive (download {})", ++downloads_));
    }
  }
  return out;
}

}  // namespace local_service
