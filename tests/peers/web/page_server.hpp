#pragma once

// A web server on loopback for login pages: answers each HTTP request from
// a handler, over plain HTTP or over TLS with a test certificate, one
// response per connection. It serves on its own thread. Beast stays inside
// page_server.cpp; this header is plain.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "test_pki.hpp"

namespace peers::web {

struct Request {
  std::string method;
  std::string path;    // the target before any "?"
  std::string query;   // after the "?", as sent
  std::string cookie;  // the Cookie header, empty when none
  std::string body;
};

struct Response {
  int status = 200;
  std::string content_type = "text/html; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Never answered: the connection stays open until the server stops.
  bool hold = false;
};

// The page for a request. Called on the server's thread.
using Handler = std::function<Response(const Request&)>;

// A redirect with `location` as its Location header, unchanged.
Response redirect(std::string location, int status = 302);
// A small HTML page with `body` inside <body>.
Response page(const std::string& body, const std::string& title = "page");

class PageServer {
 public:
  // Listens on 127.0.0.1 (and on ::1 at the same port where the system has
  // it) on `port`, or on a port of the system's choice when it is 0, with
  // TLS when `tls` is given. Throws when that port is taken. Any thread.
  explicit PageServer(Handler handler, std::optional<game_service::KeyPair> tls = std::nullopt, std::uint16_t port = 0);
  // Any thread. Stops serving and joins the server's thread.
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:{port}" or "https://…".
  std::string origin() const;
  // Every request so far, in arrival order. Any thread.
  std::vector<Request> requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace peers::web
