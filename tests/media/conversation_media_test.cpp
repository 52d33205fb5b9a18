#include <gtest/gtest.h>

#include "app/desktop/media_preview_view.hpp"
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
  w.delegate->perform(Action::toggleFriends, nullptr);
  w.delegate->open_conversation("Ann");
  const auto loading = friends_test::labels_starting(s.conversation_scroll->document_view(), "Loading media\u2026");
  EXPECT_EQ(loading.size(), 4u);
  EXPECT_TRUE(find_label(s.conversation_scroll->document_view(), "look")) << "the link left the text";

  // The pump's 0.05-second timer runs: no one calls render_conversation.
  ASSERT_TRUE(desktop_test::spin_until(
      [&] {
        app::platform::View* document = s.conversation_scroll->document_view();
        return previews(document).size() == 3 && find_label(document, "Media could not be loaded");
      },
      kTurns));
  EXPECT_EQ(server.requests_for("/wide.png"), 1u) << "two rows, one download";
  const auto shown = previews(s.conversation_scroll->document_view());
  const double width = s.conversation_scroll->content_view()->bounds().width;
  // Received on the left, sent on the right edge; 480 × 120 shows at 240 × 60.
  EXPECT_EQ(shown[0]->frame(), (app::platform::Rect{0, 0, 240, 60}));
  EXPECT_EQ(shown[1]->frame(), (app::platform::Rect{width - 240, 0, 240, 60}));
  EXPECT_TRUE(shown[2]->preview().animated());
  // The pump may draw the conversation again meanwhile (a raised flag it
  // has not taken yet), making new views: they are looked up each turn.
  EXPECT_TRUE(desktop_test::spin_until(
      [&] {
        const auto now = previews(s.conversation_scroll->document_view());
        return now.size() == 3 && now[2]->current_frame() == 1;
      },
      kTurns))
      << "it plays";
  EXPECT_FALSE(find_label(s.conversation_scroll->document_view(), "Loading media\u2026"));
}

}  // namespace
