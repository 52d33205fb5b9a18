/*
 * Feeds small byte strings, built here or by the sample helpers, to read_image_header and compares
 * the format, size, frame count and pixel total it reports. Malformed input must give nullopt. The
 * budget tests skip the parser and pass hand-made headers to within_pixel_budget and may_animate,
 * to pin the edges of their limits.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/media/image_header.hpp"
#include "image_samples.hpp"

namespace {

using namespace app::desktop::media;
using namespace media_test;

std::optional<ImageHeader> header_of(const std::string& bytes) {
  return read_image_header({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// The lengths are passed explicitly because the literals contain zero bytes, which would otherwise
// end them early.
std::string jpeg_with_frame(std::uint16_t width, std::uint16_t height) {
  std::string out("\xFF\xD8", 2);
  out += std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
  out += std::string("\xFF\xFF\xC0\x00\x11\x08", 6);  // a fill byte before SOF0
  // JPEG stores the height before the width, high byte first: 640 is written as 0x02 0x80.
  out += char(height >> 8), out += char(height & 0xFF), out += char(width >> 8), out += char(width & 0xFF);
  return out + std::string(9, '\x01');
}

// Both size fields stay zero, so the webp cases with an expected header also require the reader to
// accept such sizes. The chunk's data starts at byte 20.
std::string webp(const char* chunk, const std::string& data) {
  std::string out = "RIFF";
  out += std::string(4, '\0');
  out += "WEBP";
  out += chunk;
  out += std::string(4, '\0');
  return out + data;
}

TEST(ImageHeader, ReadsTheAnnouncedSize) {
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<ImageHeader> header;
  };
  // The last header field sums the pixels of the frames, not of the screen: 10 * 8 + 4 * 4 = 96. A
  // frame past the edge widens the screen, 5000 + 100 = 5100. Lossy WebP stores the size itself,
  // low byte first (0x80 0x02 is 640), while the lossless and extended kinds store it less one, so
  // 0xFF 0x0F 0x00 is 4095 and means 4096.
  const Case cases[] = {
      {"png bomb", png_claiming(40000, 40000), ImageHeader{ImageFormat::Png, 40000, 40000, 1, 1'600'000'000}},
      {"png", png_claiming(4, 3), ImageHeader{ImageFormat::Png, 4, 3, 1, 12}},
      {"gif, frames inside the screen", gif_with(10, 8, {{0, 0, 10, 8}, {2, 2, 4, 4}}),
       ImageHeader{ImageFormat::Gif, 10, 8, 2, 96}},
      {"gif, a frame past the screen", gif_with(10, 8, {{0, 0, 10, 8}, {5000, 0, 100, 3000}}),
       ImageHeader{ImageFormat::Gif, 5100, 3000, 2, 300'080}},
      {"gif, screen of 0 grown by its frame", gif_with(0, 0, {{0, 0, 7, 5}}),
       ImageHeader{ImageFormat::Gif, 7, 5, 1, 35}},
      {"jpeg", jpeg_with_frame(640, 480), ImageHeader{ImageFormat::Jpeg, 640, 480, 1, 307'200}},
      {"webp lossy", webp("VP8 ", std::string("\x00\x00\x00\x9D\x01\x2A\x80\x02\xE0\x01", 10)),
       ImageHeader{ImageFormat::WebP, 640, 480, 1, 307'200}},
      {"webp lossless", webp("VP8L", std::string("\x2F\x3F\xC0\x77\x00", 5)),
       ImageHeader{ImageFormat::WebP, 64, 480, 1, 30'720}},
      {"webp extended", webp("VP8X", std::string("\x02\x00\x00\x00\xFF\x0F\x00\xFF\x0F\x00", 10)),
       ImageHeader{ImageFormat::WebP, 4096, 4096, 1, 4096ull * 4096}},
      {"png without IHDR", std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IEND", ""), std::nullopt},
      {"png of width 0", png_claiming(0, 5), std::nullopt},
      {"truncated png", png_claiming(4, 3).substr(0, 20), std::nullopt},
      {"truncated gif", std::string("GIF89a\x0A", 7), std::nullopt},
      {"jpeg without a frame", std::string("\xFF\xD8\xFF\xDA\x00\x02", 6), std::nullopt},
      {"jpeg with a short segment", std::string("\xFF\xD8\xFF\xE0\x00\x01", 6), std::nullopt},
      {"webp of another kind", webp("ALPH", std::string(10, '\0')), std::nullopt},
      {"html", "<html>not found</html>", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(header_of(c.bytes), c.header) << c.what;
}

// The cut reaches into the third frame; the two whole ones before it must still be reported,
// rather than the file refused.
TEST(ImageHeader, TruncatedGifCountsTheFramesItHolds) {
  const std::string whole = gif_with(10, 8, {{0, 0, 10, 8}, {0, 0, 10, 8}, {0, 0, 10, 8}});
  const auto cut = header_of(whole.substr(0, whole.size() - 10));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->frames, 2u);
}

// The pixel budget concerns the area and includes its limit: 4096 * 4096 and 1 * 16'777'216 are
// the same number and pass, while one more column fails. The totals of 0 show that the area comes
// from width and height.
TEST(ImageHeader, Budgets) {
  EXPECT_TRUE(within_pixel_budget({ImageFormat::Png, 4096, 4096, 1, 0}));
  EXPECT_FALSE(within_pixel_budget({ImageFormat::Png, 4097, 4096, 1, 0}));
  // In 32-bit arithmetic this product would wrap round to 1 and pass, so the multiplication needs
  // a wider type.
  EXPECT_FALSE(within_pixel_budget({ImageFormat::Png, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0}));
  EXPECT_TRUE(within_pixel_budget({ImageFormat::Gif, 1, 16'777'216, 1, 0}));
  // Animation needs more than one frame, at most kMaxFrames of them, and a pixel total within
  // kMaxFramePixels.
  EXPECT_FALSE(may_animate({ImageFormat::Gif, 10, 10, 1, 100}));
  EXPECT_TRUE(may_animate({ImageFormat::Gif, 10, 10, kMaxFrames, 100}));
  EXPECT_FALSE(may_animate({ImageFormat::Gif, 10, 10, kMaxFrames + 1, 100}));
  EXPECT_FALSE(may_animate({ImageFormat::Gif, 4096, 4096, 5, kMaxFramePixels + 1}));
}

}  // namespace
