/*
 * Runs the downloader against local servers and checks its limits: size, time, redirects,
 * addresses, name look-ups, parallel fetches and retries. A case fills the server's routes,
 * requests links through Loader and spins the event loop until the cache holds an outcome.
 * Downloads work on another thread and report through media::Shared, while the servers record
 * paths, hosts and hang-ups for the case to compare. Routes must be set before the request that
 * uses them.
 */
#include <gtest/gtest.h>

#include <QHostAddress>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <string>

#include "app/desktop/media/media_download.hpp"
#include "image_samples.hpp"
#include "media_server.hpp"
#include "png_sample.hpp"
#include "test_app.hpp"

namespace {

using namespace app::desktop;
using media::kMaxBytes;
using media_test::http_response;
using media_test::MediaServer;
using media_test::png_of;
using media_test::redirect_to;
using media_test::Route;

// Generous: a loaded machine may take seconds; nothing here is timed.
constexpr int kTurns = 3000;

// The options of a test: the servers' own addresses let through, their
// authority trusted, and a time-out long enough that only the rule under
// test can end a fetch early.
media::FetchOptions allowing(std::initializer_list<const MediaServer*> servers,
                             std::chrono::milliseconds timeout = std::chrono::seconds(120)) {
  media::FetchOptions options;
  options.timeout = timeout;
  // The exception is one address with one port, so a server left out of the list is still refused
  // although it listens on the same address.
  for (const MediaServer* s : servers)
    options.local_exceptions.emplace_back(QHostAddress(QHostAddress::LocalHost), s->port());
  options.tls = media_test::trusting_test_authority();
  return options;
}

// Pairs a cache with a downloader and waits for outcomes. An entry starts as Loading, and
// settled() returns once it is Ready or Failed.
struct Loader {
  explicit Loader(media::FetchOptions options) : downloader(std::make_unique<media::Downloader>(std::move(options))) {}
  void request(const std::string& link) { media::request(shared, *downloader, link); }
  // The entry once its download has ended.
  std::optional<media::Entry> settled(const std::string& link) {
    // The result of the wait is not looked at: if the turns run out, the entry is returned as it
    // stands, absent or Loading, and then ready() and failed() are both false.
    desktop_test::spin_until(
        [&] {
          const auto e = media::entry_for(*shared.cache, link);
          return e && !std::holds_alternative<media::Loading>(*e);
        },
        kTurns);
    return media::entry_for(*shared.cache, link);
  }
  // False covers a failure and a link that never settled; use failed() where the two must be told
  // apart.
  bool ready(const std::string& link) {
    const auto e = settled(link);
    return e && std::holds_alternative<media::Ready>(*e);
  }
  bool failed(const std::string& link) {
    const auto e = settled(link);
    return e && std::holds_alternative<media::Failed>(*e);
  }
  media::Shared shared;
  // Declared after `shared` so that it is destroyed first, while the cache and flag it reports to
  // still exist.
  std::unique_ptr<media::Downloader> downloader;
};

TEST(MediaLoader, SizeCapEndsTheFetchFromTheHeaderAndFromTheStream) {
  desktop_test::app();
  MediaServer server(true);
  const QByteArray png = png_of(4, 3);
  // Pads a real PNG with zero bytes up to the limit, so the body still decodes and only its length
  // is on trial.
  const QByteArray exact = png + QByteArray(qsizetype(kMaxBytes) - png.size(), '\0');
  server.routes["/exact.png"] = {http_response("200 OK", exact)};
  server.routes["/over.png"] = {http_response("200 OK", exact + "x")};
  // Announces a gigabyte and never sends it: only the announced size ends
  // this before the time-out.
  server.routes["/announced.png"] = {"HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n", false, true};
  // One chunk one byte past the limit, never ended.
  server.routes["/streamed.png"] = {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                        QByteArray::number(qlonglong(kMaxBytes) + 1, 16) + "\r\n" + exact + "x",
                                    false, true};
  server.routes["/empty.png"] = {http_response("200 OK", {})};
  server.routes["/error-page.png"] = {http_response("404 Not Found", "<html>gone</html>")};

  Loader loader(allowing({&server}));
  struct Case {
    const char* path;
    bool ready;
  };
  const Case cases[] = {{"/exact.png", true},     {"/over.png", false},  {"/announced.png", false},
                        {"/streamed.png", false}, {"/empty.png", false}, {"/error-page.png", false}};
  // Every link is requested before the first wait, so the fetches overlap and one that hangs would
  // hold back the others.
  for (const Case& c : cases) loader.request(server.url(c.path));
  for (const Case& c : cases) EXPECT_EQ(loader.ready(server.url(c.path)), c.ready) << c.path;
  EXPECT_TRUE(media::take_media_flag(*loader.shared.flag));
}

TEST(MediaLoader, OneDownloadPerLink) {
  desktop_test::app();
  MediaServer server(true);
  server.routes["/cat.png"] = {http_response("200 OK", png_of(480, 120))};
  Loader loader(allowing({&server}));
  const std::string link = server.url("/cat.png");
  // The first request leaves an entry behind, and the repeats must find it even while the download
  // is running.
  for (int i = 0; i < 3; ++i) loader.request(link);
  ASSERT_TRUE(loader.ready(link));
  loader.request(link);
  // Gives a wrongly started second fetch time to reach the server before the count is read.
  desktop_test::settle();
  EXPECT_EQ(server.requests_for("/cat.png"), 1u);
  // Decoded once, at the size it is shown.
  const auto entry = media::entry_for(*loader.shared.cache, link);
  EXPECT_EQ(std::get<media::Ready>(*entry).preview->frames.front().size(), QSize(240, 60));
}

TEST(MediaLoader, AStalledHostTimesOut) {
  desktop_test::app();
  MediaServer server(false);
  // An empty response with `hold` set: the server reads the request and says nothing.
  server.routes["/stalled.gif"] = {{}, true};
  // One second replaces the two minutes of allowing(), since here the time-out is the rule under
  // test.
  Loader loader(allowing({&server}, std::chrono::seconds(1)));
  loader.request(server.url("/stalled.gif"));
  EXPECT_TRUE(loader.failed(server.url("/stalled.gif")));
  // The loader hangs up; the host answers only after it has noticed.
  EXPECT_TRUE(desktop_test::spin_until([&] { return server.hang_ups == 1; }, kTurns));
  server.release_held();
}

// Quitting with a download hanging in its headers and the download thread
// busy (here in a name look-up that does not return) neither holds the
// window nor leaves the connection open.
TEST(MediaLoader, DestroyingTheLoaderAbortsWithoutWaitingForTheDownloadThread) {
  desktop_test::app();
  MediaServer server(false);
  server.routes["/held.png"] = {{}, true};
  // Shared with the download thread, which may outlive this test's frame.
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool resolving = false;
    bool released = false;
  };
  auto gate = std::make_shared<Gate>();
  media::FetchOptions options = allowing({&server});
  // Runs on the download thread and blocks it until the gate is released. The gate is captured by
  // value, so it lives as long as this function does.
  options.resolve = [gate](const QString&) -> QList<QHostAddress> {
    std::unique_lock lock(gate->mutex);
    gate->resolving = true;
    gate->changed.notify_all();
    gate->changed.wait(lock, [&] { return gate->released; });
    return {};
  };
  auto loader = std::make_unique<Loader>(std::move(options));
  loader->request(server.url("/held.png"));
  // The first request must have reached the server before the look-up blocks the download thread,
  // or there would be no open connection to abort.
  ASSERT_TRUE(desktop_test::spin_until([&] { return server.paths.size() == 1; }, kTurns));
  loader->request("http://stuck.test/x.png");
  {
    // Waits until the look-up is really blocked; destroying the loader earlier would not meet a
    // busy thread.
    std::unique_lock lock(gate->mutex);
    ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(60), [&] { return gate->resolving; }));
  }
  // Lets the look-up go if the destructor waits for it, so that a fault
  // shows as a failure rather than a hang.
  bool waited = false;
  // `waited` is written and read under the gate's mutex. It is held by reference, so this thread
  // has to be joined before the test returns: keep ASSERT, which returns early, out of the lines
  // up to the join.
  std::thread watchdog([gate, &waited] {
    std::unique_lock lock(gate->mutex);
    if (!gate->changed.wait_for(lock, std::chrono::seconds(60), [&] { return gate->released; })) {
      waited = true;
      gate->released = true;
      gate->changed.notify_all();
    }
  });
  loader.reset();
  {
    std::lock_guard lock(gate->mutex);
    EXPECT_FALSE(waited) << "the destructor waited for the busy download thread";
    // Frees the look-up and the watchdog together, as both wait for this value on the same
    // condition variable.
    gate->released = true;
  }
  gate->changed.notify_all();
  watchdog.join();
  EXPECT_TRUE(desktop_test::spin_until([&] { return server.hang_ups == 1; }, kTurns))
      << "the hanging download was not aborted";
}

TEST(MediaLoader, RedirectsAreCheckedAgain) {
  desktop_test::app();
  MediaServer server(true);
  MediaServer plain(false);
  MediaServer elsewhere(true);
  const QByteArray cat = http_response("200 OK", png_of(8, 8));
  // Every server has the picture, so a redirect followed by mistake would end in a Ready entry and
  // not in a harmless 404.
  for (MediaServer* s : {&server, &plain, &elsewhere}) s->routes["/cat.png"] = {cat};
  server.routes["/r1.png"] = {redirect_to(server.url("/r2.png"))};
  server.routes["/r2.png"] = {redirect_to(server.url("/r3.png"))};
  server.routes["/r3.png"] = {redirect_to("/cat.png")};  // relative
  // One step longer than /r1.png: r0, r1, r2, r3 and then the picture make four redirects, and the
  // fourth is refused.
  server.routes["/r0.png"] = {redirect_to(server.url("/r1.png"))};
  server.routes["/to-private.png"] = {redirect_to("https://10.0.0.1/x.png")};
  server.routes["/to-link-local.png"] = {redirect_to("https://[fe80::1]/x.png")};
  // Points at the server's own port and an existing path, so only the name localhost can be the
  // ground for refusal.
  server.routes["/to-localhost.png"] = {redirect_to("https://localhost:" + std::to_string(server.port()) + "/cat.png")};
  server.routes["/to-other-port.png"] = {redirect_to(elsewhere.url("/cat.png"))};
  // The plain server is let through below, which leaves the step from https to http as the only
  // ground for refusal.
  server.routes["/downgrade.png"] = {redirect_to(plain.url("/cat.png"))};
  server.routes["/to-page.png"] = {redirect_to(server.url("/page.html"))};

  // `elsewhere` is not let through: it stands for any other local service.
  Loader loader(allowing({&server, &plain}));
  struct Case {
    const char* path;
    bool ready;
  };
  const Case cases[] = {{"/r1.png", true},
                        {"/r0.png", false},
                        {"/to-private.png", false},
                        {"/to-link-local.png", false},
                        {"/to-localhost.png", false},
                        {"/to-other-port.png", false},
                        {"/downgrade.png", false},
                        {"/to-page.png", false}};
  for (const Case& c : cases) loader.request(server.url(c.path));
  for (const Case& c : cases) EXPECT_EQ(loader.ready(server.url(c.path)), c.ready) << c.path;
  EXPECT_EQ(server.requests_for("/cat.png"), 1u) << "three redirects are followed, a fourth is not";
  // The server records a path even when it has no route for it, so zero means the request was
  // never sent.
  EXPECT_EQ(server.requests_for("/page.html"), 0u);
  EXPECT_TRUE(plain.paths.empty()) << "https never leads to http";
  EXPECT_TRUE(elsewhere.paths.empty());
}

TEST(MediaLoader, LocalHostsAreRefusedWithoutTheTestException) {
  desktop_test::app();
  MediaServer server(false);
  server.routes["/cat.png"] = {http_response("200 OK", png_of(8, 8))};
  // No exceptions are added, so the ordinary address rule applies. The server does listen, and
  // over plain http, so neither a dead port nor a certificate can explain a failure.
  media::FetchOptions options;
  options.timeout = std::chrono::seconds(120);
  Loader loader(options);
  const std::string by_address = server.url("/cat.png");
  const std::string by_name = "http://localhost:" + std::to_string(server.port()) + "/cat.png";
  // The loopback address written as IPv6, which must be judged by the IPv4 address inside it.
  const std::string mapped = "http://[::ffff:127.0.0.1]:" + std::to_string(server.port()) + "/cat.png";
  for (const std::string& link : {by_address, by_name, mapped}) {
    loader.request(link);
    EXPECT_TRUE(loader.failed(link)) << link;
  }
  EXPECT_TRUE(server.paths.empty());
}

TEST(MediaLoader, NamesAreLookedUpCheckedAndPinned) {
  desktop_test::app();
  // The certificate is issued for this name, so the TLS check must use the link's host and not the
  // address it resolves to.
  MediaServer server(true, "DNS:media.test");
  server.routes["/cat.png"] = {http_response("200 OK", png_of(8, 8))};
  media::FetchOptions options = allowing({&server});
  options.resolve = [](const QString& host) -> QList<QHostAddress> {
    // The exception matches on address and port, so a name that resolves to the server's address
    // passes as well.
    if (host == "media.test") return {QHostAddress(QHostAddress::LocalHost)};
    // A name with a public and a private address: the second look-up could
    // give either.
    if (host == "rebind.test") return {QHostAddress("93.184.216.34"), QHostAddress("192.168.0.10")};
    // An empty list stands for an unknown name and must end in failure.
    return {};
  };
  Loader loader(std::move(options));
  const std::string port = std::to_string(server.port());
  const std::string good = "https://media.test:" + port + "/cat.png";
  loader.request(good);
  ASSERT_TRUE(loader.ready(good));
  ASSERT_EQ(server.hosts.size(), 1u);
  EXPECT_EQ(server.hosts[0], "media.test:" + port) << "the request names the host it was sent for";
  // The second link is spelled as std::string because a braced list in a range-for needs a single
  // element type.
  for (const std::string& link :
       {"https://rebind.test:" + port + "/cat.png", std::string("https://nowhere.test/cat.png")}) {
    loader.request(link);
    EXPECT_TRUE(loader.failed(link)) << link;
  }
  EXPECT_EQ(server.paths.size(), 1u);
}

TEST(MediaLoader, DecompressionBombsAreRefusedUndecoded) {
  desktop_test::app();
  MediaServer server(true);
  server.routes["/bomb.png"] = {
      http_response("200 OK", QByteArray::fromStdString(media_test::png_claiming(40000, 40000)))};
  // The screen is only 10 × 10, but the second frame reaches 60000 + 400 = 60400 on both axes, so
  // frames must be measured as well as the screen.
  server.routes["/wide.gif"] = {http_response(
      "200 OK", QByteArray::fromStdString(media_test::gif_with(10, 10, {{0, 0, 10, 10}, {60000, 60000, 400, 400}})))};
  Loader loader(allowing({&server}));
  for (const char* path : {"/bomb.png", "/wide.gif"}) {
    loader.request(server.url(path));
    EXPECT_TRUE(loader.failed(server.url(path))) << path;
  }
}

TEST(MediaLoader, AtMostFourAtOnce) {
  desktop_test::app();
  MediaServer server(false);
  std::vector<std::string> links;
  for (int i = 0; i < 6; ++i) {
    const std::string path = "/held" + std::to_string(i) + ".png";
    server.routes[path] = {{}, true};
    links.push_back(server.url(path));
  }
  Loader loader(allowing({&server}));
  for (const std::string& link : links) loader.request(link);
  // Held requests get no answer, so four stay in flight and the last two links must wait.
  ASSERT_TRUE(desktop_test::spin_until([&] { return server.paths.size() == 4; }, kTurns));
  // A fetch stores its outcome before the next one starts, so the server
  // can never have seen more than four requests beyond those that ended.
  auto ended = [&] {
    std::size_t n = 0;
    for (const std::string& link : links) {
      const auto e = media::entry_for(*loader.shared.cache, link);
      if (e && !std::holds_alternative<media::Loading>(*e)) ++n;
    }
    return n;
  };
  EXPECT_EQ(ended(), 0u);
  bool overrun = false;
  EXPECT_TRUE(desktop_test::spin_until(
      [&] {
        const std::size_t seen = server.paths.size();
        const std::size_t done = ended();
        // Four seen with none ended fits the bound, and a fifth is allowed once one has ended: 5 ≤
        // 4 + 1. The result is kept across turns, so a brief overrun is not lost.
        overrun = overrun || seen > 4 + done;
        // Called on each turn because the waiting links are held too once their requests arrive.
        // The 404 it sends ends each fetch as a failure.
        server.release_held();
        return done == links.size();
      },
      kTurns));
  EXPECT_FALSE(overrun) << "the others wait for a free place";
  EXPECT_EQ(server.paths.size(), 6u);
}

TEST(MediaLoader, InvalidLinksFailAtOnceAndNothingIsRetried) {
  desktop_test::app();
  media::Shared shared;
  media::Downloader downloader;
  media::request(shared, downloader, "not a url");
  // Read with no event loop turn in between, so the failure must be stored by request() itself.
  EXPECT_EQ(media::entry_for(*shared.cache, "not a url"), media::Entry(media::Failed{}));
  EXPECT_TRUE(media::take_media_flag(*shared.flag));
  // Written straight into the map, which leaves the flag down; if it is up after the request, the
  // link was handled again.
  shared.cache->entries["http://127.0.0.1:9/x.png"] = media::Failed{};
  media::request(shared, downloader, "http://127.0.0.1:9/x.png");
  EXPECT_EQ(media::entry_for(*shared.cache, "http://127.0.0.1:9/x.png"), media::Entry(media::Failed{}));
  EXPECT_FALSE(media::take_media_flag(*shared.flag)) << "a link with an entry is never fetched again";
}

}  // namespace
