/*
 * Checks which bodies may be decoded, how the preview cache shares one budget between previews and
 * failure marks, and what size and frames the decoder yields. The cache cases store entries with
 * store_media_entry, steer eviction with mark_on_screen and read results back through entry_for or
 * the fields themselves. Each case makes its own media::Shared, so no cache or flag carries over.
 * Direct reads of the cache take its mutex while another thread may still be storing.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>

#include <atomic>
#include <thread>

#include "app/desktop/media/media_cache.hpp"
#include "app/media/image_header.hpp"
#include "image_samples.hpp"
#include "png_sample.hpp"
#include "test_app.hpp"

namespace {

using namespace app::desktop;
using media::kMaxBytes;
using media_test::png_of;

// A missing body and an empty one are separate rows because both must give no outcome; the
// accepted range runs from 1 byte to kMaxBytes inclusive.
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
    std::optional<QByteArray> body;
    if (c.size) body = QByteArray(*c.size, 'x');
    EXPECT_EQ(media::outcome_of_body(body).has_value(), c.kept) << c.what;
  }
}

// A preview of `bytes` bytes (one still frame of width × 1 pixels).
media::Entry ready_of(std::size_t bytes) {
  auto preview = std::make_shared<media::Preview>();
  // This format takes 4 bytes a pixel, so 400 bytes become a 100 × 1 image. Pass a multiple of 4,
  // or the division rounds the size down.
  preview->frames.push_back(QImage(int(bytes / 4), 1, QImage::Format_ARGB32_Premultiplied));
  return media::Ready{preview};
}

TEST(MediaCache, StoresFromAnotherThreadAndRaisesTheFlagAfterTheEntry) {
  media::Shared shared;
  std::atomic<bool> stop = false;
  std::thread worker([&] {
    for (int i = 0; i < 2000; ++i)
      media::store_media_entry(*shared.cache, *shared.flag, std::to_string(i), media::Failed{});
    // Set after the last store, so a reader that sees it true knows no further entry or flag is
    // coming.
    stop = true;
  });
  // While the worker runs, the first operand ends the test and the flag is left for the body to
  // take. After that the condition itself takes it, so the loop ends with the flag down, which the
  // check after the join relies on.
  while (!stop || media::take_media_flag(*shared.flag)) {
    // A pump that sees the flag always finds the entry it announces.
    if (media::take_media_flag(*shared.flag)) {
      std::lock_guard lock(shared.cache->mutex);
      EXPECT_FALSE(shared.cache->entries.empty());
    }
  }
  worker.join();
  EXPECT_EQ(shared.cache->entries.size(), 2000u);
  EXPECT_FALSE(media::take_media_flag(*shared.flag)) << "taken once per tick";
  media::store_media_entry(*shared.cache, *shared.flag, "0", ready_of(400));
  EXPECT_TRUE(std::holds_alternative<media::Ready>(*media::entry_for(*shared.cache, "0")))
      << "the second store replaces";
}

TEST(MediaCache, BudgetEvictsTheLeastRecentlyShownOffScreen) {
  desktop_test::app();
  media::Shared shared;
  // Room for two 400-byte previews but not three: 400 + 400 + 400 = 1200.
  shared.cache->budget = 1000;
  auto store = [&](const char* link, std::size_t bytes) {
    media::store_media_entry(*shared.cache, *shared.flag, link, ready_of(bytes));
  };
  auto state_of = [&](const char* link) -> std::string {
    const auto e = media::entry_for(*shared.cache, link);
    if (!e) return "absent";
    return std::holds_alternative<media::Ready>(*e) ? "ready" : "failed";
  };
  store("a", 400);
  store("b", 400);
  media::mark_on_screen(*shared.cache, {"a"});
  store("c", 400);  // b is off screen and goes
  EXPECT_EQ(state_of("a"), "ready");
  EXPECT_EQ(state_of("b"), "absent") << "evicted, fetched again when next shown";
  EXPECT_EQ(state_of("c"), "ready");
  media::mark_on_screen(*shared.cache, {"a", "c"});
  store("d", 400);  // everything held is on screen: no room
  EXPECT_EQ(state_of("d"), "failed");
  EXPECT_EQ(shared.cache->held, 800u + media::failed_entry_cost("d")) << "a failure mark counts too";
  // Takes a off screen. Storing e then needs room, and the 800 expected below is c and e alone, so
  // the failure mark of d has to go along with a.
  media::mark_on_screen(*shared.cache, {"c"});
  store("e", 400);
  EXPECT_EQ(state_of("a"), "absent");
  EXPECT_EQ(shared.cache->held, 800u);
}

// Failure marks take room in the budget as previews do: a flood of links
// that fail, each shown once, holds a bounded cache and a bounded memory of
// when each was shown.
TEST(MediaCache, FailureMarksShareTheBudget) {
  media::Shared shared;
  // The six-digit number gives every link in the loop the length of this sample, so one cost
  // serves for them all.
  const std::size_t cost = media::failed_entry_cost("https://x.test/000000.png");
  shared.cache->budget = 50 * cost;
  for (int i = 0; i < 1000; ++i) {
    char link[64];
    std::snprintf(link, sizeof link, "https://x.test/%06d.png", i);
    // Marking the new link takes the one before it off screen, which leaves the older marks open
    // to eviction.
    media::mark_on_screen(*shared.cache, {link});
    media::store_media_entry(*shared.cache, *shared.flag, link, media::Failed{});
  }
  std::lock_guard lock(shared.cache->mutex);
  EXPECT_LE(shared.cache->held, shared.cache->budget);
  EXPECT_LE(shared.cache->entries.size(), 50u);
  // A thousand links were shown, so this holds only if old times are dropped too: at most 150 may
  // remain.
  EXPECT_LE(shared.cache->last_shown.size(), 3 * 50u);
  EXPECT_TRUE(shared.cache->entries.contains("https://x.test/000999.png")) << "the newest stays";
}

TEST(MediaDecode, APhotoStandsAsItsOrientationTagSays) {
  desktop_test::app();
  // Stored 400 × 200, seen upright 200 × 400: shown 120 × 240, not squeezed
  // into the stored shape.
  const auto photo = media::decode_preview(media_test::jpeg_oriented(400, 200, 6));
  ASSERT_TRUE(photo);
  // The longer upright side, 400, shrinks to 240, a factor of 0.6, and 200 becomes 120.
  EXPECT_EQ(photo->frames.front().size(), QSize(120, 240));
  const auto upright = media::decode_preview(media_test::jpeg_oriented(400, 200, 1));
  ASSERT_TRUE(upright);
  EXPECT_EQ(upright->frames.front().size(), QSize(240, 120));
}

TEST(MediaDecode, StillsAndAnimationsAtTheirShownSize) {
  desktop_test::app();
  const auto still = media::decode_preview(png_of(480, 120));
  ASSERT_TRUE(still);
  EXPECT_FALSE(still->animated());
  EXPECT_EQ(still->frames.front().size(), QSize(240, 60));
  EXPECT_TRUE(still->delays_ms.empty());

  const auto two =
      media::decode_preview(QByteArray::fromStdString(media_test::gif_with(1, 1, {{0, 0, 1, 1}, {0, 0, 1, 1}})));
  ASSERT_TRUE(two);
  EXPECT_TRUE(two->animated());
  EXPECT_EQ(two->frames.size(), 2u);
  // Each sample frame carries a delay of 10 hundredths of a second, hence 100 ms, one value per
  // frame.
  EXPECT_EQ(two->delays_ms, (std::vector<int>{100, 100}));

  // Past the frame bound an animation shows its first frame.
  const std::vector<media_test::GifFrame> many(media::kMaxFrames + 1, {0, 0, 1, 1});
  const auto still_many = media::decode_preview(QByteArray::fromStdString(media_test::gif_with(1, 1, many)));
  ASSERT_TRUE(still_many);
  EXPECT_FALSE(still_many->animated());

  // A claim of 1.6 billion pixels, text that is no image, and no bytes at all must each give an
  // empty result.
  for (const QByteArray& refused : {QByteArray::fromStdString(media_test::png_claiming(40000, 40000)),
                                    QByteArray("<html>not found</html>"), QByteArray()})
    EXPECT_FALSE(media::decode_preview(refused));
}

}  // namespace
