#include "app/desktop/media/media_download.hpp"

#include <QDeadlineTimer>
#include <QHostInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <deque>
#include <memory>

#include "app/media/media_link.hpp"

namespace app::desktop::media {

class Fetch;

// The download thread's side: the network manager, the queue and the
// fetches under way. Lives on the download thread.
class Fetches : public QObject {
 public:
  explicit Fetches(FetchOptions options) : options_(std::move(options)), manager_(new QNetworkAccessManager(this)) {
    // The connection must go to the address that was checked, never to a
    // proxy that would look the name up again.
    manager_->setProxy(QNetworkProxy::NoProxy);
  }

  const FetchOptions& options() const { return options_; }
  QNetworkAccessManager* manager() const { return manager_; }

  void enqueue(std::string link, Shared shared) {
    queue_.emplace_back(std::move(link), std::move(shared));
    pump();
  }
  void fetch_done(Fetch* fetch);
  // Ends every fetch under way without storing an outcome and forgets the
  // queue.
  void abort_all();

 private:
  void pump();

  FetchOptions options_;
  QNetworkAccessManager* manager_;
  std::deque<std::pair<std::string, Shared>> queue_;
  int active_ = 0;
};

// One link from its first request to its stored outcome, across its
// redirects. Lives on the download thread.
class Fetch : public QObject {
 public:
  Fetch(Fetches& owner, std::string link, Shared shared)
      : QObject(&owner), owner_(owner), link_(std::move(link)), shared_(std::move(shared)) {
    deadline_.setSingleShot(true);
    QObject::connect(&deadline_, &QTimer::timeout, this, [this] { finish(Failed{}); });
  }

  void begin() {
    deadline_.start(owner_.options().timeout);
    url_ = QUrl(QString::fromStdString(link_), QUrl::StrictMode);
    go();
  }

  // The downloader is going away: the transfer ends, nothing is stored.
  void abort() { (void)stop(); }

 private:
  bool allowed(const QHostAddress& address) const {
    const quint16 port = quint16(url_.port(url_.scheme() == QLatin1String("https") ? 443 : 80));
    for (const auto& [exception, exception_port] : owner_.options().local_exceptions)
      if (exception_port == port && exception.isEqual(address, QHostAddress::ConvertV4MappedToIPv4)) return true;
    const auto parsed = parse_address(address.toString().toStdString());
    return parsed && !is_refused_address(*parsed);
  }

  // Checks the host of `url_` and connects to one of its addresses.
  void go() {
    const QString scheme = url_.scheme();
    const QString host = url_.host();
    if (!url_.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) || host.isEmpty() ||
        is_local_host_name(host.toStdString()))
      return finish(Failed{});
    const QHostAddress literal(host);
    if (!literal.isNull()) return allowed(literal) ? connect_to(literal, true) : finish(Failed{});
    if (owner_.options().resolve) return resolved(owner_.options().resolve(host));
    lookup_ = QHostInfo::lookupHost(host, this, [this](const QHostInfo& info) {
      lookup_ = -1;
      resolved(info.addresses());
    });
  }

  void resolved(const QList<QHostAddress>& addresses) {
    if (addresses.isEmpty()) return finish(Failed{});
    // A name with any refused address is refused: it may be meant to turn
    // into that address on the next look-up.
    for (const QHostAddress& a : addresses)
      if (!allowed(a)) return finish(Failed{});
    connect_to(addresses.first(), false);
  }

  void connect_to(const QHostAddress& address, bool literal) {
    QUrl target = url_;
    QNetworkRequest request;
    if (!literal) {
      target.setHost(address.toString());
      QString host = url_.host(QUrl::FullyEncoded);
      if (url_.port() != -1) host += QLatin1Char(':') + QString::number(url_.port());
      request.setRawHeader("Host", host.toUtf8());
      request.setPeerVerifyName(url_.host());
    }
    request.setUrl(target);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // HTTP/2 would name the address instead of the host.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Pictures are compressed already; the size rule counts what arrives.
    request.setRawHeader("Accept-Encoding", "identity");
    if (owner_.options().tls) request.setSslConfiguration(*owner_.options().tls);
    body_.clear();
    redirecting_ = false;
    reply_ = owner_.manager()->get(request);
    QObject::connect(reply_, &QNetworkReply::metaDataChanged, this, [this] { headers_arrived(); });
    QObject::connect(reply_, &QNetworkReply::readyRead, this, [this] { data_arrived(); });
    QObject::connect(reply_, &QNetworkReply::finished, this, [this] { reply_finished(); });
  }

  void headers_arrived() {
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    redirecting_ = (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) &&
                   reply_->hasRawHeader("Location");
    if (redirecting_) return;
    bool ok = false;
    const qlonglong announced = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    if (ok && announced > qlonglong(kMaxBytes)) finish(Failed{});
  }

  void data_arrived() {
    if (redirecting_) {
      reply_->readAll();
      return;
    }
    if (std::size_t(body_.size() + reply_->bytesAvailable()) > kMaxBytes) return finish(Failed{});
    body_ += reply_->readAll();
  }

  void reply_finished() {
    if (redirecting_) return follow_redirect();
    body_ += reply_->readAll();
    release_reply();
    // The status plays no part: an error page is a body like any other,
    // and it fails to decode.
    const Outcome outcome = outcome_of_body(body_.isEmpty() ? std::nullopt : std::optional(std::move(body_)));
    std::optional<Preview> preview = outcome ? decode_preview(*outcome) : std::nullopt;
    if (!preview) return finish(Failed{});
    finish(Ready{std::make_shared<const Preview>(std::move(*preview))});
  }

  void follow_redirect() {
    const QUrl next = url_.resolved(QUrl::fromEncoded(reply_->rawHeader("Location")));
    release_reply();
    if (++redirects_ > owner_.options().max_redirects || !next.isValid() ||
        !redirect_allowed(url_.toString(QUrl::FullyEncoded).toStdString(),
                          next.toString(QUrl::FullyEncoded).toStdString()))
      return finish(Failed{});
    url_ = next;
    go();
  }

  void release_reply() {
    if (!reply_) return;
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
  }

  void finish(Entry entry) {
    if (!stop()) return;
    store_media_entry(*shared_.cache, *shared_.flag, link_, std::move(entry));
    owner_.fetch_done(this);
  }

  // Stops the deadline, the look-up and the transfer; false when the fetch
  // had already ended.
  bool stop() {
    if (done_) return false;
    done_ = true;
    deadline_.stop();
    if (lookup_ != -1) QHostInfo::abortHostLookup(std::exchange(lookup_, -1));
    release_reply();
    return true;
  }

  Fetches& owner_;
  std::string link_;
  Shared shared_;
  QUrl url_;
  QTimer deadline_;
  QPointer<QNetworkReply> reply_;
  int lookup_ = -1;
  QByteArray body_;
  int redirects_ = 0;
  bool redirecting_ = false;
  bool done_ = false;
};

void Fetches::fetch_done(Fetch* fetch) {
  --active_;
  fetch->deleteLater();
  pump();
}

void Fetches::abort_all() {
  queue_.clear();
  // Fetches are the children besides the manager.
  for (QObject* child : children()) {
    if (auto* fetch = dynamic_cast<Fetch*>(child)) fetch->abort();
  }
}

void Fetches::pump() {
  while (active_ < options_.max_parallel && !queue_.empty()) {
    auto [link, shared] = std::move(queue_.front());
    queue_.pop_front();
    ++active_;
    (new Fetch(*this, std::move(link), std::move(shared)))->begin();
  }
}

Downloader::Downloader(FetchOptions options) : thread_(new QThread) {
  const int limit = QImageReader::allocationLimit();
  if (limit == 0 || limit > kDecodeLimitMegabytes) QImageReader::setAllocationLimit(kDecodeLimitMegabytes);
  thread_->setObjectName(QStringLiteral("valtrice-media"));
  thread_->start();
  fetches_ = new Fetches(std::move(options));
  fetches_->moveToThread(thread_);
}

Downloader::~Downloader() {
  // The aborts come first, so that the network layer's own thread has
  // nothing left to finish when its manager goes.
  Fetches* fetches = fetches_;
  QThread* thread = thread_;
  QMetaObject::invokeMethod(
      fetches,
      [fetches, thread] {
        fetches->abort_all();
        delete fetches;
        thread->quit();
      },
      Qt::QueuedConnection);
  if (thread->wait(QDeadlineTimer(kJoinBound))) {
    delete thread;
    return;
  }
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
}

void Downloader::start(const std::string& link, const Shared& shared) {
  Fetches* fetches = fetches_;
  QMetaObject::invokeMethod(
      fetches, [fetches, link, shared] { fetches->enqueue(link, shared); }, Qt::QueuedConnection);
}

bool is_valid_url(const std::string& link) {
  const QUrl url(QString::fromStdString(link), QUrl::StrictMode);
  return url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty();
}

void request(Shared& shared, Downloader& downloader, const std::string& link) {
  const bool valid = is_valid_url(link);
  {
    std::lock_guard lock(shared.cache->mutex);
    if (shared.cache->entries.contains(link)) return;
    if (valid) shared.cache->entries.emplace(link, Loading{});
  }
  if (!valid) return store_media_entry(*shared.cache, *shared.flag, link, Failed{});
  downloader.start(link, shared);
}

}  // namespace app::desktop::media
