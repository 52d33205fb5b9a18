/*
 * A small HTTP or HTTPS server on the loopback address that answers from a table of routes. The
 * constructor listens and hooks up each connection, and serve() gathers a request up to its blank
 * line, records it, then answers, holds or keeps the connection open as the route says. It works
 * through Qt signals, so the test must turn the event loop for anything to be served. Held sockets
 * wait for release_held().
 */
#include "media_server.hpp"

#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include <algorithm>

#include "test_pki.hpp"

namespace media_test {

// Each extra header must end with its own CRLF, because the blank line that closes the headers
// follows directly.
QByteArray http_response(const char* status, const QByteArray& body, const QByteArray& extra_headers) {
  return QByteArray("HTTP/1.1 ") + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\nConnection: close\r\n" + extra_headers + "\r\n" + body;
}

QByteArray redirect_to(const std::string& location) {
  return http_response("302 Found", {}, QByteArray("Location: ") + location.c_str() + "\r\n");
}

MediaServer::MediaServer(bool tls, const std::string& tls_names) : tls_(tls) {
  if (tls) {
    const auto& pki = peers::game_service::TestPki::instance();
    const auto pair = tls_names.empty() ? pki.trusted_server() : pki.issue(tls_names);
    auto* server = new QSslServer(this);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(QByteArray::fromStdString(pair.certificate_pem)));
    config.setPrivateKey(QSslKey(QByteArray::fromStdString(pair.private_key_pem), QSsl::Ec));
    // The server asks for no client certificate; checking the server's own is the loader's part.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(config);
    server_ = server;
  } else {
    server_ = new QTcpServer(this);
  }
  // Port 0 lets the system pick a free port, so several servers can run at once; url() reads it
  // back through port().
  server_->listen(QHostAddress::LocalHost, 0);
  QObject::connect(server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
      QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
      QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        // Counts every disconnect, including those the server itself began after an answer.
        ++hang_ups;
        pending_.erase(socket);
        socket->deleteLater();
      });
    }
  });
}

MediaServer::~MediaServer() { server_->close(); }

std::string MediaServer::url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port()) + path;
}

std::size_t MediaServer::requests_for(const std::string& path) const {
  return std::size_t(std::count(paths.begin(), paths.end(), path));
}

void MediaServer::release_held() {
  // Takes the list out before writing, so it is empty for new requests. A QPointer turns null when
  // its socket is deleted, and such entries are skipped.
  for (const QPointer<QTcpSocket>& socket : std::exchange(held_, {})) {
    if (!socket) continue;
    socket->write(http_response("404 Not Found", "gone"));
    socket->disconnectFromHost();
  }
}

void MediaServer::serve(QTcpSocket* socket) {
  // A request may arrive in pieces, so bytes are kept per socket. The reference is dead once the
  // entry is erased below.
  QByteArray& request = pending_[socket];
  request += socket->readAll();
  const qsizetype end = request.indexOf("\r\n\r\n");
  if (end < 0) return;
  const QList<QByteArray> lines = request.left(end).split('\n');
  const std::string path = lines.value(0).split(' ').value(1).toStdString();
  std::string host;
  for (const QByteArray& line : lines)
    if (line.toLower().startsWith("host:")) host = line.mid(5).trimmed().toStdString();
  pending_.erase(socket);
  // Recorded before the route is looked up, so held and unknown paths count too.
  paths.push_back(path);
  hosts.push_back(host);
  const auto route = routes.find(path);
  if (route == routes.end()) {
    socket->write(http_response("404 Not Found", "no such path"));
    socket->disconnectFromHost();
    return;
  }
  if (route->second.hold) {
    held_.push_back(socket);
    return;
  }
  socket->write(route->second.response);
  // disconnectFromHost() sends what is still buffered before it closes, so the response is not cut
  // short.
  if (!route->second.keep_open) socket->disconnectFromHost();
}

QSslConfiguration trusting_test_authority() {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  // Replaces the default list, so certificates from public authorities are not accepted with this
  // configuration.
  config.setCaCertificates(
      QSslCertificate::fromPath(QString::fromStdString(peers::game_service::TestPki::instance().authority_file())));
  return config;
}

}  // namespace media_test
