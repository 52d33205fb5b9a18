#pragma once

#include <QThread>

#include <string>

#include "app/desktop/media_cache.hpp"

class QNetworkAccessManager;

namespace app::desktop::media {

// Downloads media previews on a thread of its own, so completions never run
// on the main thread. A transfer stops as soon as its announced or received
// size passes kMaxBytes, and the failure mark is stored at once.
class Downloader {
 public:
  Downloader();
  ~Downloader();
  Downloader(const Downloader&) = delete;
  Downloader& operator=(const Downloader&) = delete;

  // Starts a download whose outcome goes to `shared` under `link`. Any
  // thread; the work happens on the download thread.
  void start(const std::string& link, const Shared& shared);

 private:
  QThread thread_;
  QNetworkAccessManager* manager_ = nullptr;  // lives on thread_
};

// True when the link's text can be downloaded at all.
bool is_valid_url(const std::string& link);

// The reader side for one link: records Loading and starts the download, or
// the failure mark at once for text that is no URL; nothing when the link
// already has an entry (downloads are never retried). Main thread.
void request(Shared& shared, Downloader& downloader, const std::string& link);

}  // namespace app::desktop::media
