#pragma once

// The software update the local service offers (--offer-update): this
// build's program under the next version number, in a tar archive with its
// login helper and its images, signed with a key of the service's own, and
// a signed feed and release notes that name it, served over HTTPS with the
// test authority. A client installed in a per-user folder finds it, shows
// the notes, downloads, checks, unpacks and installs it, and relaunches
// into it (scripts/run --update).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace peers::update_feed {
class UpdateFeedPeer;
}

namespace local_service {

class UpdateRelease {
 public:
  // Makes the release and serves it on `port` if it is free, else on any
  // free port; the signing key is kept in `kept`. A text says why when
  // this build has no next release to offer. The archive goes out over a
  // few seconds, so that its download can be watched.
  static std::expected<std::unique_ptr<UpdateRelease>, std::string> start(const std::filesystem::path& kept,
                                                                          std::uint16_t port);
  ~UpdateRelease();

  std::uint16_t port() const;
  // The settings a client needs: VALTRICE_UPDATE_FEED_URL and
  // VALTRICE_UPDATE_PUBLIC_KEY.
  const std::string& feed_url() const { return feed_url_; }
  const std::string& public_key() const { return public_key_; }
  // E.g. "Valtrice 0.1.19 (212.4 MB)".
  std::string description() const;
  // What clients fetched since the last call, a line each, counted by what
  // they fetched, e.g. "a client downloads the update archive (download
  // 1)". One thread at a time.
  std::vector<std::string> news();

 private:
  UpdateRelease() = default;

  std::unique_ptr<peers::update_feed::UpdateFeedPeer> peer_;
  std::string feed_url_;
  std::string public_key_;
  std::string version_;
  std::string archive_path_;
  std::uint64_t archive_size_ = 0;
  std::size_t requests_seen_ = 0;
  int feeds_ = 0;
  int notes_ = 0;
  int downloads_ = 0;
};

}  // namespace local_service
