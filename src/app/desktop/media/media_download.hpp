#pragma once

#include <QHostAddress>
#include <QList>
#include <QSslConfiguration>
#include <QThread>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/desktop/media/media_cache.hpp"

class QNetworkAccessManager;

namespace app::desktop::media {

class Fetches;

// How previews are fetched. A link a stranger sends decides where the
// program connects, so every fetch is bounded and kept off this machine and
// its network.
struct FetchOptions {
  // The whole fetch, name look-up and redirects included.
  std::chrono::milliseconds timeout{20'000};
  int max_redirects = 3;
  int max_parallel = 4;
  // Test servers on this machine: the address and port pairs the refusal
  // of local addresses lets through. Only tests fill it; nothing a user or
  // a peer can reach does.
  std::vector<std::pair<QHostAddress, quint16>> local_exceptions;
  // The trust for HTTPS; none: the system's.
  std::optional<QSslConfiguration> tls;
  // Name look-up for tests (called on the download thread); none: the
  // system resolver.
  std::function<QList<QHostAddress>(const QString& host)> resolve;
};

// Downloads and decodes media previews on a thread of its own, at most
// `max_parallel` at once, the others queued in order. A fetch fails as soon
// as its announced or received size passes kMaxBytes, when its time runs
// out, when a host is "localhost" or has a refused address (a name's
// addresses are looked up first and the connection goes to the address
// that was checked), and when a redirect is one too many, fails the media
// rule or leaves https for http. Every outcome is stored at once.
class Downloader {
 public:
  // How long the destructor waits for the download thread to end.
  static constexpr std::chrono::milliseconds kJoinBound{1000};

  explicit Downloader(FetchOptions options = {});
  // Aborts every download under way and drops the queued ones, then waits
  // for the download thread to end, at most kJoinBound: a thread still busy
  // then (a picture being decoded, the network layer winding down) ends on
  // its own and nothing is stored for the links it held. Main thread.
  ~Downloader();
  Downloader(const Downloader&) = delete;
  Downloader& operator=(const Downloader&) = delete;

  // Queues a download whose outcome goes to `shared` under `link`. Any
  // thread; the work happens on the download thread.
  void start(const std::string& link, const Shared& shared);

 private:
  // Left running, not deleted, when it outlasts the destructor's wait.
  QThread* thread_;
  Fetches* fetches_ = nullptr;  // lives on thread_
};

// True when the link's text can be downloaded at all.
bool is_valid_url(const std::string& link);

// The reader side for one link: records Loading and starts the download, or
// the failure mark at once for text that is no URL; nothing when the link
// already has an entry (downloads are never retried). Main thread.
void request(Shared& shared, Downloader& downloader, const std::string& link);

}  // namespace app::desktop::media
