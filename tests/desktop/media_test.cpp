/*
 * Exercises media handling from the size rule to real downloads over a loopback server. A link's
 * entry in the shared cache goes from Loading to Ready or Failed, and storing an entry raises a
 * flag that the reader takes once. The cache tests store from a second thread, while the download
 * tests run the event loop until a link's entry has settled. Decoding is a separate step with its
 * own cache, so Ready means that a body was kept, not that it is an image.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QTcpServer>
#include <QTcpSocket>

#include <array>
#include <map>
#include <thread>
#include <vector>

#include "app/desktop/media_cache.hpp"
#include "app/desktop/media_download.hpp"
#include "test_app.hpp"

namespace {

using namespace app::desktop;
using media::kMaxBytes;

// A body is kept from 1 byte up to and including kMaxBytes.
TEST(MediaSizeRule, Boundaries) {
  struct Case {
    const char* what;
    std::optional<qsizetype> size;
    bool kept;
  };
  const Case cases[] = {{"no data", std::nullopt, false},
                        {"empty", 0, false},
                        {"one byte", 1, true},
                        {"exactly the limit", qsizetype(kMaxBytes), true},
                        {"one byte more", qsizetype(kMaxBytes) + 1, false}};
  for (const Case& c : cases) {
    // No body and an empty body are different inputs with the same result, so the optional stays
    // unset for the first.
    std::optional<QByteArray> body;
    if (c.size) body = QByteArray(*c.size, 'x');
    EXPECT_EQ(media::outcome_of_body(body).has_value(), c.kept) << c.what;
  }
}

TEST(MediaCache, StoreReplacesAndRaisesTheFlagFromAnotherThread) {
  media::Shared shared;
  shared.cache->entries["a"] = media::Loading{};
  std::thread worker([&] {
    // Fifty other links are stored first, so the flag is raised many times before "a" is replaced;
    // taking it once must still clear it.
    for (int i = 0; i < 50; ++i) media::store_media_entry(*shared.cache, *shared.flag, "link" + std::to_string(i), QByteArray("x"));
    media::store_media_entry(*shared.cache, *shared.flag, "a", std::nullopt);
  });
  // The worker has to finish before the checks, which expect its last store, the failure of "a",
  // to be there.
  worker.join();
  EXPECT_TRUE(media::take_media_flag(*shared.flag));
  EXPECT_FALSE(media::take_media_flag(*shared.flag));  // taken once per tick
  EXPECT_EQ(media::entry_for(*shared.cache, "a"), media::Entry(media::Failed{}));
  // A store replaces whatever is there, even a settled failure.
  media::store_media_entry(*shared.cache, *shared.flag, "a", QByteArray("second"));
  EXPECT_EQ(media::entry_for(*shared.cache, "a"), media::Entry(media::Ready{QByteArray("second")}));
}

// The flag is raised only after the cache holds the entry, so a pump that
// sees the flag always finds the entry.
TEST(MediaCache, FlagNeverRunsAheadOfTheEntry) {
  media::Shared shared;
  std::atomic<bool> stop = false;
  std::thread worker([&] {
    for (int i = 0; i < 2000; ++i) media::store_media_entry(*shared.cache, *shared.flag, std::to_string(i), QByteArray("x"));
    stop = true;
  });
  int seen = 0;
  // While stop is false the || does not evaluate its right side, so the flag is left for the take
  // in the body.
  while (!stop || media::take_media_flag(*shared.flag)) {
    if (media::take_media_flag(*shared.flag)) {
      // The worker may be inserting at this moment, so the map is read under its mutex. After the
      // join below no lock is needed.
      std::lock_guard lock(shared.cache->mutex);
      EXPECT_FALSE(shared.cache->entries.empty());
      ++seen;
    }
  }
  worker.join();
  EXPECT_EQ(shared.cache->entries.size(), 2000u);
  (void)seen;
}

// A PNG whose header claims 40000 x 40000 pixels.
QByteArray huge_png_header() {
  // The checksum PNG expects, worked out bit by bit. 0u - (crc & 1u) is all ones when the low bit
  // is set and zero otherwise, so the constant is mixed in only for set bits.
  auto crc32 = [](const QByteArray& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
      crc ^= byte;
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
  };
  // PNG numbers are big-endian: 40000 is 0x9C40 and becomes 00 00 9C 40.
  auto be32 = [](std::uint32_t v) {
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i) b[i] = char((v >> (24 - 8 * i)) & 0xFF);
    return b;
  };
  auto chunk = [&](const char* type, const QByteArray& data) {
    QByteArray body = QByteArray(type) + data;
    // The length counts the data alone, while the checksum covers the type and the data.
    return be32(std::uint32_t(data.size())) + body + be32(crc32(body));
  };
  // At four bytes a pixel this size would need 6,400,000,000 bytes, from a file of well under a
  // hundred.
  QByteArray ihdr = be32(40000) + be32(40000);
  ihdr += char(8);  // bit depth
  ihdr += char(6);  // RGBA
  ihdr += QByteArray(3, 0);
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", QByteArray(16, 0)) +
         chunk("IEND", {});
}

TEST(MediaDecode, AllocationLimitRefusesDecompressionBombs) {
  desktop_test::app();
  EXPECT_EQ(media::decode_image(huge_png_header()), std::nullopt);
  EXPECT_EQ(media::decode_image("<html>not found</html>"), std::nullopt);
  // A small real image, encoded in memory, shows that the decoder does accept ordinary pictures.
  QImage small(4, 3, QImage::Format_ARGB32);
  small.fill(Qt::blue);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  small.save(&buffer, "PNG");
  const auto decoded = media::decode_image(png);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->size(), QSize(4, 3));
}

// A loopback HTTP server with one answer per path.
class MediaServer {
 public:
  MediaServer() {
    // Port 0 lets the system choose a free port, which url() reads back, so parallel runs do not
    // collide.
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      // One signal can stand for several waiting connections, so all of them are taken.
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
      }
    });
  }
  std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path; }
  // Whole raw responses, status line and headers included, so a test can also send broken or
  // unfinished ones.
  std::map<std::string, QByteArray> answers;

 private:
  // A request may arrive in pieces, so they are gathered per socket until the blank line that ends
  // the headers. The path is the second word, as in "GET /exact HTTP/1.1". The socket is left open
  // after the answer, which is what makes the unfinished responses hang.
  void serve(QTcpSocket* socket) {
    QByteArray& request = pending_[socket];
    request += socket->readAll();
    if (!request.contains("\r\n\r\n")) return;
    const QByteArray path = request.split(' ').value(1);
    socket->write(answers[path.toStdString()]);
    socket->flush();
  }
  QTcpServer server_;
  std::map<QTcpSocket*, QByteArray> pending_;
};

QByteArray with_length(const char* status, const QByteArray& body) {
  return QByteArray("HTTP/1.1 ") + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

TEST(MediaDownload, LimitsWhileStreaming) {
  desktop_test::app();
  MediaServer server;
  const QByteArray limit(qsizetype(kMaxBytes), 'a');
  server.answers["/exact"] = with_length("200 OK", limit);
  server.answers["/over"] = with_length("200 OK", limit + "b");
  // Announces a gigabyte and never sends it: only an early stop ends this.
  server.answers["/announced"] = "HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n";
  // Streams one byte more than the limit in one chunk and never ends it.
  server.answers["/streamed"] = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                QByteArray::number(qlonglong(kMaxBytes) + 1, 16) + "\r\n" + limit + "b";
  server.answers["/error-page"] = with_length("404 Not Found", "<html>gone</html>");
  server.answers["/empty"] = with_length("200 OK", {});

  media::Shared shared;
  media::Downloader downloader;
  struct Case {
    const char* path;
    bool ready;
  };
  const Case cases[] = {{"/exact", true},     {"/over", false},       {"/announced", false},
                        {"/streamed", false}, {"/error-page", true}, {"/empty", false}};
  // All downloads are started before any is waited for, so they overlap and must not mix up their
  // entries.
  for (const Case& c : cases) media::request(shared, downloader, server.url(c.path));
  for (const Case& c : cases) {
    const std::string link = server.url(c.path);
    ASSERT_TRUE(desktop_test::spin_until(
        [&] {
          const auto e = media::entry_for(*shared.cache, link);
          return e && !std::holds_alternative<media::Loading>(*e);
        },
        3000))
        << c.path;
    const auto entry = media::entry_for(*shared.cache, link);
    // The 404 page counts as ready: the outcome depends on the body's size and not on the HTTP
    // status.
    EXPECT_EQ(std::holds_alternative<media::Ready>(*entry), c.ready) << c.path;
  }
  EXPECT_TRUE(media::take_media_flag(*shared.flag));
  const auto exact = media::entry_for(*shared.cache, server.url("/exact"));
  EXPECT_EQ(std::get<media::Ready>(*exact).bytes.size(), qsizetype(kMaxBytes));
  // The error page is kept, but it is no image.
  EXPECT_EQ(media::decoded_image(shared, server.url("/error-page")), std::nullopt);
  {
    // The failed decode is remembered under its link, so the same bytes need not be tried again.
    std::lock_guard lock(shared.decoded->mutex);
    EXPECT_TRUE(shared.decoded->images.contains(server.url("/error-page")));
  }
}

TEST(MediaDownload, InvalidLinksFailAtOnceAndNothingIsRetried) {
  desktop_test::app();
  media::Shared shared;
  media::Downloader downloader;
  // No event loop runs before the check, so the failure must be stored by the time request()
  // returns.
  media::request(shared, downloader, "not a url");
  EXPECT_EQ(media::entry_for(*shared.cache, "not a url"), media::Entry(media::Failed{}));
  EXPECT_TRUE(media::take_media_flag(*shared.flag));
  // Written straight into the map, which leaves the flag down. If it is still down after the
  // request, nothing was stored and the failed link was not tried again.
  shared.cache->entries["http://127.0.0.1:9/x"] = media::Failed{};
  media::request(shared, downloader, "http://127.0.0.1:9/x");
  EXPECT_EQ(media::entry_for(*shared.cache, "http://127.0.0.1:9/x"), media::Entry(media::Failed{}));
  EXPECT_FALSE(media::take_media_flag(*shared.flag));
}

}  // namespace
