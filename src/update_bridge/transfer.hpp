#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "update_bridge/update_error.hpp"

class QNetworkAccessManager;
class QNetworkReply;

namespace update_bridge {

// The response of a transfer held in memory.
struct FetchedBody {
  QByteArray body;
  QString content_type;
};

// One bounded HTTPS GET. It fails, with a text for the user, when the
// address or a redirect is not https, after too many redirects, when the
// server answers anything but 200, when more than `max_bytes` arrive, when
// nothing arrives for `inactivity`, or when the whole transfer takes longer
// than `deadline` (zero: no deadline). Main thread only; deleting it aborts
// the request without calling back. It deletes itself (later) once done.
class Transfer : public QObject {
 public:
  struct Bounds {
    std::chrono::milliseconds inactivity;
    std::chrono::milliseconds deadline{0};
    std::uint64_t max_bytes;
    int max_redirects;
  };
  struct Handlers {
    // The announced length once the final response's headers are in (none
    // when the server sent no Content-Length); an error stops the transfer.
    std::function<UpdateResult<void>(std::optional<std::uint64_t> content_length)> on_headers{};
    // Each piece of the body as it arrives. Without it the body is kept and
    // handed to on_done.
    std::function<UpdateResult<void>(const QByteArray& piece)> on_data{};
    std::function<void(UpdateResult<FetchedBody>)> on_done{};
  };

  // `what` names the resource in messages, e.g. "the update feed".
  // The requests carry `user_agent`, e.g. "Valtrice/0.1.18".
  Transfer(QNetworkAccessManager& network, const QSslConfiguration& tls, QString user_agent, const QUrl& url,
           QString what, Bounds bounds, Handlers handlers, QObject* parent);
  ~Transfer() override;

  // Stops the request at once; no handler is called any more.
  void cancel();

 private:
  void request(const QUrl& url);
  // Follows a redirect the server answered with; false when there was none.
  bool follow_redirect();
  void read_available();
  void finish();
  void fail(UpdateError error);
  void stop_reply();
  void restart_inactivity();

  QNetworkAccessManager& network_;
  QSslConfiguration tls_;
  QString user_agent_;
  QString what_;
  Bounds bounds_;
  Handlers handlers_;
  QPointer<QNetworkReply> reply_;
  QTimer inactivity_;
  QTimer deadline_;
  QByteArray body_;
  std::uint64_t received_ = 0;
  int redirects_ = 0;
  bool headers_seen_ = false;
  bool done_ = false;
};

}  // namespace update_bridge
