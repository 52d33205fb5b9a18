#include <gtest/gtest.h>

#include "app/desktop/media/media_preview_view.hpp"
#include "friends_fixture.hpp"
#include "image_samples.hpp"
#include "media_server.hpp"
#include "png_sample.hpp"

namespace {

using namespace app::desktop;
using friends_test::find_label;
using friends_test::Social;
using media_test::http_response;
using media_test::MediaServer;
using media_test::png_of;

constexpr int kTurns = 3000;

std::vector<MediaPreviewView*> previews(app::platform::View* root) {
  std::vector<MediaPreviewView*> out;
  if (!root) return out;
  if (auto* p = dynamic_cast<MediaPreviewView*>(root)) out.push_back(p);
  for (auto* child : root->subviews())
    for (auto* p : previews(child)) out.push_back(p);
  return out;
}

// The open conversation is redrawn by the event pump when a download
// lands: a picture replaces "Loading media…", a failure says so.
TEST(ConversationMedia, TheFlagRedrawsTheOpenConversation) {
  desktop_test::app();
  MediaServer server(true);
  server.routes["/wide.png"] = {http_response("200 OK", png_of(480, 120))};
  server.routes["/dance.gif"] = {
      http_response("200 OK", QByteArray::fromStdString(media_test::gif_with(1, 1, {{0, 0, 1, 1}, {0, 0, 1, 1}})))};
  server.routes["/gone.png"] = {http_response("404 Not Found", "<html>gone</html>")};
  Social w;
  auto& s = w.state();
  media::FetchOptions options;
  options.local_exceptions = {{QHostAddress(QHostAddress::LocalHost), server.port()}};
  options.tls = media_test::trusting_test_authority();
  s.media_downloader = std::make_unique<media::Downloader>(std::move(options));

  const std::string wide = server.url("/wide.png");
  w.whisper("Ann#1", "look " + wide, false);
  w.whisper("Ann#1", wide, true);  // the same link on a second line
  w.whisper("Ann#1", server.url("/dance.gif") + " " + server.url("/gone.png"), false);
  w.delegate->social().toggle_friends();
  w.delegate->social().open_conversation(friends_test::partner_of("Ann#1"));
  const auto loading =
      friends_test::labels_starting(w.social().conversation_scroll->document_view(), "Loading media\u2026");
  EXPECT_EQ(loading.size(), 4u);
  EXPECT_TRUE(find_label(w.social().conversation_scroll->document_view(), "look")) << "the link left the text";

  // The pump's 0.05-second timer runs: no one calls render_conversation.
  ASSERT_TRUE(desktop_test::spin_until(
      [&] {
        app::platform::View* document = w.social().conversation_scroll->document_view();
        return previews(document).size() == 3 && find_label(document, "Media could not be loaded");
      },
      kTurns));
  EXPECT_EQ(server.requests_for("/wide.png"), 1u) << "two rows, one download";
  const auto shown = previews(w.social().conversation_scroll->document_view());
  // The rows keep clear of the scroller drawn over the view's right edge.
  const double width =
      w.social().conversation_scroll->content_view()->bounds().width - app::platform::ScrollView::scroller_width();
  // Received on the left, sent on the right edge; 480 × 120 shows at 240 × 60.
  EXPECT_EQ(shown[0]->frame(), (app::platform::Rect{0, 0, 240, 60}));
  EXPECT_EQ(shown[1]->frame(), (app::platform::Rect{width - 240, 0, 240, 60}));
  EXPECT_TRUE(shown[2]->preview().animated());
  // The pump may draw the conversation again meanwhile (a raised flag it
  // has not taken yet), making new views: they are looked up each turn.
  EXPECT_TRUE(desktop_test::spin_until(
      [&] {
        const auto now = previews(w.social().conversation_scroll->document_view());
        return now.size() == 3 && now[2]->current_frame() == 1;
      },
      kTurns))
      << "it plays";
  EXPECT_FALSE(find_label(w.social().conversation_scroll->document_view(), "Loading media\u2026"));
}

// A WebP link previews like the others: Qt's image format plugins, which
// the program's dependencies install, decode it.
TEST(ConversationMedia, AWebPPictureShows) {
  desktop_test::app();
  const QByteArray webp = media_test::picture_of(480, 120, "WEBP");
  ASSERT_FALSE(webp.isEmpty()) << "Qt has no WebP plugin: qt6-image-formats-plugins is not installed";
  MediaServer server(true);
  server.routes["/map.webp"] = {http_response("200 OK", webp)};
  Social w;
  auto& s = w.state();
  media::FetchOptions options;
  options.local_exceptions = {{QHostAddress(QHostAddress::LocalHost), server.port()}};
  options.tls = media_test::trusting_test_authority();
  s.media_downloader = std::make_unique<media::Downloader>(std::move(options));

  w.whisper("Ann#1", "the new map " + server.url("/map.webp"), false);
  w.delegate->social().toggle_friends();
  w.delegate->social().open_conversation(friends_test::partner_of("Ann#1"));
  ASSERT_TRUE(desktop_test::spin_until(
      [&] {
        app::platform::View* document = w.social().conversation_scroll->document_view();
        return previews(document).size() == 1 || find_label(document, "Media could not be loaded");
      },
      kTurns));
  const auto shown = previews(w.social().conversation_scroll->document_view());
  ASSERT_EQ(shown.size(), 1u) << "the picture failed";
  EXPECT_EQ(shown[0]->frame(), (app::platform::Rect{0, 0, 240, 60}));
  EXPECT_FALSE(shown[0]->preview().animated());
}

// A picture that lands while the reader reads further up leaves them
// where they were; one that lands while they read the end keeps the end in
// view.
TEST(ConversationMedia, APictureThatArrivesMovesNoReaderAboveTheEnd) {
  Social w;
  auto& s = w.state();
  s.media_downloader.reset();  // the pictures arrive from the test alone
  const std::string first = "https://pictures.test/first.png";
  const std::string second = "https://pictures.test/second.png";
  w.whisper("Ann#1", "look " + first, false);
  for (int i = 0; i < 30; ++i) w.whisper("Ann#1", "line " + std::to_string(i), false);
  w.whisper("Ann#1", "and " + second, false);
  w.delegate->social().toggle_friends();
  w.delegate->social().open_conversation(friends_test::partner_of("Ann#1"));
  app::platform::ScrollView& scroll = *w.social().conversation_scroll.get();
  ASSERT_GT(scroll.document_rect().height, scroll.visible_rect().height * 2) << "a conversation longer than the view";
  EXPECT_EQ(scroll.visible_rect().y, 0) << "opened at its end";

  // Arrived as a download stores it; the pump redraws the conversation.
  const auto arrive = [&](const std::string& link, std::size_t shown) {
    auto preview = std::make_shared<media::Preview>();
    preview->frames.push_back(QImage(240, 60, QImage::Format_ARGB32_Premultiplied));
    media::store_media_entry(*s.media.cache, *s.media.flag, link, media::Ready{preview});
    return desktop_test::spin_until([&] { return previews(scroll.document_view()).size() == shown; }, kTurns);
  };
  // The reader goes to the top, where the first picture is.
  scroll.scroll_to({0, scroll.document_rect().height});
  const double below_top = scroll.document_rect().max_y() - scroll.visible_rect().max_y();
  ASSERT_TRUE(arrive(first, 1));
  EXPECT_NEAR(scroll.document_rect().max_y() - scroll.visible_rect().max_y(), below_top, 0.5)
      << "the reader stays at the top";

  // Reading the end, a picture further up leaves the end in view.
  scroll.scroll_to({0, 0});
  ASSERT_TRUE(arrive(second, 2));
  EXPECT_EQ(scroll.visible_rect().y, 0);
}

}  // namespace
