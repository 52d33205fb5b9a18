/*
 * Carries out one GET over Qt's network classes and reports its outcome through on_done, at most
 * once. The constructor starts the deadline and the first request; the reply's signals then lead
 * to read_available, which checks status and size before passing bytes on, and to finish, which
 * follows a redirect or settles the result. A redirect swaps in a new reply while the deadline and
 * the redirect count carry on. Success, failure and cancelling all set done_ before they drop the
 * reply, and later signals are ignored because of it.
 */
#include "update_bridge/transfer.hpp"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <utility>

namespace update_bridge {
namespace {

std::string text(const QString& s) { return s.toStdString(); }

// "the update feed" → "The update feed".
std::string capitalised(const QString& what) {
  std::string out = text(what);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = char(out[0] - 'a' + 'A');
  return out;
}

bool https(const QUrl& url) { return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty(); }

// Gives 0 while there is no HTTP answer, because a missing attribute converts to 0; finish uses
// this to tell a connection error from an answered request.
int status_of(const QNetworkReply& reply) { return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

bool redirect_status(int status) { return status >= 300 && status < 400; }

}  // namespace

Transfer::Transfer(QNetworkAccessManager& network, const QSslConfiguration& tls, QString user_agent, const QUrl& url,
                   QString what, Bounds bounds, Handlers handlers, QObject* parent)
    : QObject(parent),
      network_(network),
      tls_(tls),
      user_agent_(std::move(user_agent)),
      what_(std::move(what)),
      bounds_(bounds),
      handlers_(std::move(handlers)) {
  inactivity_.setSingleShot(true);
  deadline_.setSingleShot(true);
  connect(&inactivity_, &QTimer::timeout, this, [this] {
    fail({"The update service stopped answering while sending " + text(what_) + ".", {}});
  });
  connect(&deadline_, &QTimer::timeout, this, [this] {
    fail({"The update service did not send " + text(what_) + " in time.", {}});
  });
  if (!https(url)) {
    // Reported from the event loop, as every other outcome is.
    QTimer::singleShot(0, this, [this] { fail({capitalised(what_) + " does not have an https address.", {}}); });
    return;
  }
  // Started here and not in request, so that all redirect hops share one deadline.
  if (bounds_.deadline.count() > 0) deadline_.start(bounds_.deadline);
  request(url);
}

// No handler runs from here, because stop_reply disconnects the reply before aborting it.
Transfer::~Transfer() { stop_reply(); }

// Redirects are followed here rather than by Qt, so that each hop is checked
// for https and counted before anything is requested from it.
void Transfer::request(const QUrl& url) {
  QNetworkRequest request(url);
  request.setSslConfiguration(tls_);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setHeader(QNetworkRequest::UserAgentHeader, user_agent_);
  reply_ = network_.get(request);
  connect(reply_, &QNetworkReply::readyRead, this, [this] { read_available(); });
  connect(reply_, &QNetworkReply::finished, this, [this] { finish(); });
  restart_inactivity();
}

void Transfer::cancel() {
  // The handlers stay: one of them may be what called this.
  done_ = true;
  stop_reply();
  deleteLater();
}

void Transfer::restart_inactivity() { inactivity_.start(bounds_.inactivity); }

// Also runs between two redirect hops. done_ is still false then, and the deadline must keep
// running.
void Transfer::stop_reply() {
  inactivity_.stop();
  if (done_) deadline_.stop();
  if (reply_) {
    // Must come before abort, which emits finished at once and would otherwise re-enter finish.
    disconnect(reply_, nullptr, this, nullptr);
    if (!reply_->isFinished()) reply_->abort();
    // Deleted later, not now, because this may be running inside one of the reply's own signals.
    reply_->deleteLater();
    reply_ = nullptr;
  }
}

bool Transfer::follow_redirect() {
  if (!redirect_status(status_of(*reply_))) return false;
  // The server may send a relative target, which is resolved against the address that answered.
  const QUrl target = reply_->url().resolved(reply_->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
  if (!https(target)) {
    fail({"The update service sent " + text(what_) + " on to an address that is not https.", {}});
  } else if (++redirects_ > bounds_.max_redirects) {
    fail({"The update service sent " + text(what_) + " on too many times.", {}});
  } else {
    stop_reply();
    request(target);
  }
  // True even when the redirect was refused. The old reply is gone either way, so finish must
  // return without touching it.
  return true;
}

void Transfer::read_available() {
  if (done_ || !reply_) return;
  if (!headers_seen_) {
    const int status = status_of(*reply_);
    // Interim answers and redirects are not the resource.
    if (status < 200 || redirect_status(status)) return;
    if (status != 200) {
      fail(
          {capitalised(what_) + " could not be downloaded: the update service answered " + std::to_string(status) + ".",
           {}});
      return;
    }
    // The status and length checks run once per transfer although readyRead repeats; finish also
    // reads this flag to know that a 200 answer came.
    headers_seen_ = true;
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    std::optional<std::uint64_t> announced;
    // A missing or negative length counts as not announced; the running count below then enforces
    // the limit alone.
    if (length.isValid() && length.toLongLong() >= 0) announced = std::uint64_t(length.toLongLong());
    if (announced && *announced > bounds_.max_bytes) {
      fail({capitalised(what_) + " is larger than allowed.", {}});
      return;
    }
    if (handlers_.on_headers) {
      if (auto accepted = handlers_.on_headers(announced); !accepted) {
        fail(accepted.error());
        return;
      }
    }
  }
  const QByteArray piece = reply_->readAll();
  // Only real data restarts the inactivity timer. finish also calls this method when nothing may
  // be left to read.
  if (piece.isEmpty()) return;
  restart_inactivity();
  received_ += std::uint64_t(piece.size());
  // Tested before the piece is handed over, so neither on_data nor body_ receives more than
  // max_bytes in total.
  if (received_ > bounds_.max_bytes) {
    fail({capitalised(what_) + " is larger than allowed.", {}});
    return;
  }
  if (handlers_.on_data) {
    if (auto accepted = handlers_.on_data(piece); !accepted) fail(accepted.error());
  } else {
    body_.append(piece);
  }
}

void Transfer::finish() {
  if (done_ || !reply_) return;
  if (follow_redirect()) return;
  const bool failed = reply_->error() != QNetworkReply::NoError;
  // An answer other than 200 says more than the error that comes with it.
  if (!failed || status_of(*reply_) != 0) read_available();
  // The last read may itself have ended the transfer, for example through a bad status or a
  // handler's error.
  if (done_) return;
  if (failed) {
    fail({capitalised(what_) + " could not be downloaded: " + shown_outside_text(text(reply_->errorString())) + ".",
          {}});
    return;
  }
  // An empty 200 answer gets past this, since the read above sets the flag before it looks for
  // data.
  if (!headers_seen_) {
    fail({capitalised(what_) + " could not be downloaded: the update service gave no answer.", {}});
    return;
  }
  // Taken before stop_reply clears reply_. With an on_data handler the body is empty here, as the
  // pieces have already gone there.
  FetchedBody fetched{std::move(body_), reply_->header(QNetworkRequest::ContentTypeHeader).toString()};
  done_ = true;
  stop_reply();
  deleteLater();
  // Last: the handler may start the next transfer or end the session.
  auto on_done = std::move(handlers_.on_done);
  if (on_done) on_done(std::move(fetched));
}

void Transfer::fail(UpdateError error) {
  // The first outcome wins; a later failure is dropped without a second report.
  if (done_) return;
  done_ = true;
  stop_reply();
  deleteLater();
  auto on_done = std::move(handlers_.on_done);
  if (on_done) on_done(std::unexpected(std::move(error)));
}

}  // namespace update_bridge
