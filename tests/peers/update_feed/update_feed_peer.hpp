#pragma once

// A fake update service: an HTTPS server on loopback (certificate by the
// test authority of tests/peers/bgs) that answers GET requests from a table
// of paths, with the failure behaviours the updater must survive.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct ssl_st;

namespace peers::update_feed {

struct Route {
  enum class Behaviour {
    // The whole body with its true length.
    Normal,
    // Accepts the request and never answers until the server stops.
    Hang,
    // Announces the whole body but sends only its first half, then closes.
    Truncate,
  };
  int status = 200;
  std::string content_type = "application/octet-stream";
  std::string body{};
  Behaviour behaviour = Behaviour::Normal;
  // Sent as Location (with a 3xx status).
  std::string location{};
  // The body goes out in a hundred pieces spread over this time, so that a
  // download can be watched (Normal only).
  std::chrono::milliseconds spread{0};
};

// Any thread. Paths not in the table answer 404.
class UpdateFeedPeer {
 public:
  // On any free port of 127.0.0.1, or on `port`; throws when that one is
  // taken.
  explicit UpdateFeedPeer(std::uint16_t port = 0);
  ~UpdateFeedPeer();
  UpdateFeedPeer(const UpdateFeedPeer&) = delete;
  UpdateFeedPeer& operator=(const UpdateFeedPeer&) = delete;

  std::uint16_t port() const { return port_; }
  // E.g. url("/feed.json") → "https://127.0.0.1:40123/feed.json".
  std::string url(std::string_view path) const;
  void set(const std::string& path, Route route);
  // The paths requested so far, in order.
  std::vector<std::string> requests() const;

 private:
  void accept_loop();
  void serve(int fd);
  // Sends `body` spread over `spread`; false once the client or the server
  // has gone.
  bool send_body(ssl_st* ssl, std::string_view body, std::chrono::milliseconds spread);

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  std::map<std::string, Route> routes_;
  std::vector<std::string> requests_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

// The PEM text of the test authority the peer's certificate chains to.
std::string authority_pem();

}  // namespace peers::update_feed
