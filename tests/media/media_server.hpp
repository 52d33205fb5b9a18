#pragma once

// A media host on loopback for the preview loader: plain HTTP or HTTPS with
// a certificate by the test authority, answering each path from a table.
// It runs on the thread that made it (the test's), whose event loop the
// test spins while it waits.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTcpServer>

#include <map>
#include <string>
#include <vector>

namespace media_test {

struct Route {
  // Written as it is, headers and all, once the request has arrived.
  QByteArray response;
  // Never answered until release_held().
  bool hold = false;
  // The connection stays open after the response (a body that never ends).
  bool keep_open = false;
};

// A whole response with its true length.
QByteArray http_response(const char* status, const QByteArray& body, const QByteArray& extra_headers = {});
// A redirect to `location`.
QByteArray redirect_to(const std::string& location);

class MediaServer : public QObject {
 public:
  // TLS with a certificate for 127.0.0.1 (or for `tls_names`, as
  // "DNS:media.test") when `tls`.
  explicit MediaServer(bool tls, const std::string& tls_names = {});
  ~MediaServer() override;

  quint16 port() const { return server_->serverPort(); }
  // E.g. "https://127.0.0.1:41234/cat.png".
  std::string url(const std::string& path) const;

  std::map<std::string, Route> routes;
  // Paths and Host headers of the requests so far, in arrival order.
  std::vector<std::string> paths;
  std::vector<std::string> hosts;
  std::size_t requests_for(const std::string& path) const;
  // Connections the client closed.
  std::size_t hang_ups = 0;
  // Answers every held request with 404 and closes it.
  void release_held();

 private:
  void serve(class QTcpSocket* socket);

  bool tls_;
  QTcpServer* server_;
  std::map<QTcpSocket*, QByteArray> pending_;
  // A client that gives up on a held request closes its connection, and the
  // socket is deleted before release_held() comes: only live ones are kept.
  std::vector<QPointer<QTcpSocket>> held_;
};

// The client's trust in the test authority.
QSslConfiguration trusting_test_authority();

}  // namespace media_test
