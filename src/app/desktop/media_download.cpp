/*
 * Fetches media links on a separate thread and stores one outcome for each transfer in the shared
 * cache. A request records Loading on the caller's thread and queues the transfer; the reply's
 * handlers then run on the download thread, gathering the body until it finishes or grows too
 * large. The `done` mark makes sure that only the first of these endings is stored.
 */
#include "app/desktop/media_download.hpp"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>

namespace app::desktop::media {
namespace {

// One transfer; runs on the download thread.
void run_transfer(QNetworkAccessManager* manager, const std::string& link, Shared shared) {
  QNetworkRequest request(QUrl(QString::fromStdString(link), QUrl::StrictMode));
  QNetworkReply* reply = manager->get(request);
  struct State {
    QByteArray body;
    bool done = false;
  };
  auto state = std::make_shared<State>();
  // `done` is set before the abort because abort() emits finished() at once: that handler must
  // then find the outcome stored and only release the reply.
  auto fail_now = [reply, state, link, shared] {
    if (state->done) return;
    state->done = true;
    store_media_entry(*shared.cache, *shared.flag, link, std::nullopt);
    reply->abort();
  };
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, fail_now] {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    bool ok = false;
    const qlonglong announced = length.toLongLong(&ok);
    // Without a readable length `ok` is false, and the count of received bytes decides alone.
    if (ok && announced > qlonglong(kMaxBytes)) fail_now();
  });
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state, fail_now] {
    if (state->done) return;
    state->body += reply->readAll();
    if (std::size_t(state->body.size()) > kMaxBytes) fail_now();
  });
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, state, link, shared] {
    if (!state->done) {
      state->done = true;
      state->body += reply->readAll();
      // The status and the error are not consulted: any body within the
      // limit counts, an error page included.
      std::optional<QByteArray> body;
      if (!state->body.isEmpty()) body = std::move(state->body);
      store_media_entry(*shared.cache, *shared.flag, link, outcome_of_body(std::move(body)));
    }
    reply->deleteLater();
  });
}

}  // namespace

Downloader::Downloader() {
  thread_.setObjectName(QStringLiteral("valtrice-media"));
  thread_.start();
  manager_ = new QNetworkAccessManager();
  manager_->moveToThread(&thread_);
}

Downloader::~Downloader() {
  QNetworkAccessManager* manager = manager_;
  // The manager must be deleted on its own thread while the event loop still runs; after quit()
  // this blocking call would not return. For the same reason the destructor must not run on the
  // download thread.
  QMetaObject::invokeMethod(manager, [manager] { delete manager; }, Qt::BlockingQueuedConnection);
  thread_.quit();
  thread_.wait();
}

void Downloader::start(const std::string& link, const Shared& shared) {
  QNetworkAccessManager* manager = manager_;
  QMetaObject::invokeMethod(manager, [manager, link, shared] { run_transfer(manager, link, shared); },
                            Qt::QueuedConnection);
}

bool is_valid_url(const std::string& link) {
  const QUrl url(QString::fromStdString(link), QUrl::StrictMode);
  return url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty();
}

void request(Shared& shared, Downloader& downloader, const std::string& link) {
  {
    std::lock_guard lock(shared.cache->mutex);
    if (shared.cache->entries.contains(link)) return;
    // Recorded under the same lock as the lookup and before the start, so that the outcome
    // replaces Loading and not the other way round.
    if (is_valid_url(link)) shared.cache->entries.emplace(link, Loading{});
  }
  // Outside the lock, because store_media_entry takes the cache's mutex itself.
  if (!is_valid_url(link)) {
    store_media_entry(*shared.cache, *shared.flag, link, std::nullopt);
    return;
  }
  downloader.start(link, shared);
}

}  // namespace app::desktop::media
