// Pictures from outside: decoded within the allocation limit, and animated
// ones played by the image view.
#include <gtest/gtest.h>

#include <QBuffer>

#include "app/platform/image_view.hpp"
#include "test_app.hpp"

namespace {

using app::platform::image_from_data;

// A GIF of two 1 x 1 frames, red then blue, 50 ms each, looping, on a
// logical screen of the given size.
QByteArray two_frame_gif(int screen_width = 1, int screen_height = 1) {
  QByteArray g("GIF89a");
  // The low byte goes first, so 300 becomes 2C 01 and 65535 becomes FF FF. A value must fit in 16
  // bits, as the higher ones are dropped.
  auto u16 = [&g](int v) {
    g.append(char(v & 0xFF));
    g.append(char(v >> 8));
  };
  u16(screen_width);
  u16(screen_height);
  // The length is given because the bytes hold zeros: without it append would stop at the first
  // zero, after one byte here.
  g.append(
      "\x80\x00\x00"
      "\xFF\x00\x00"
      "\x00\x00\xFF",
      9);  // two colours: red, blue
  g.append(
      "\x21\xFF\x0B"
      "NETSCAPE2.0"
      "\x03\x01\x00\x00\x00",
      19);
  for (const char* pixel : {"\x44\x01", "\x4C\x01"}) {  // colour 0, then colour 1
    g.append("\x21\xF9\x04\x00\x05\x00\x00\x00", 8);
    g.append("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
    g.append("\x02\x02", 2);
    g.append(pixel, 2);
    // Added as a char, since a string holding just a zero byte counts as empty and would add
    // nothing.
    g.append('\0');
  }
  g.append(';');
  return g;
}

TEST(ImageFromData, StillsAnimationsAndRefusals) {
  desktop_test::app();
  EXPECT_EQ(image_from_data("<html>not found</html>"), nullptr);
  // At four bytes a pixel this screen would take about 17 GB, though the data is no longer than
  // that of the GIF accepted below.
  EXPECT_EQ(image_from_data(two_frame_gif(65535, 65535)), nullptr) << "a small GIF on a huge screen";
  QImage small(4, 3, QImage::Format_ARGB32);
  small.fill(Qt::blue);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  small.save(&buffer, "PNG");
  const auto still = image_from_data(png);
  ASSERT_TRUE(still);
  EXPECT_EQ(still->pixels().size(), QSize(4, 3));
  EXPECT_EQ(still->frames, nullptr) << "a still picture";
  const auto gif = image_from_data(two_frame_gif());
  ASSERT_TRUE(gif);
  EXPECT_NE(gif->frames, nullptr);
}

TEST(ImageView, PlaysAnAnimationOnlyWhenAskedTo) {
  desktop_test::app();
  app::platform::ImageView view({0, 0, 20, 20}, image_from_data(two_frame_gif()));
  view.set_scaling(app::platform::ImageScaling::AxesIndependently);
  view.show();
  auto colour = [&view] { return view.grab().toImage().pixelColor(10, 10); };
  EXPECT_GT(colour().red(), 200) << "a view that does not animate shows the first frame";

  view.set_animates(true);
  // A grab catches one frame, so the flags gather the colours over many grabs. Two seconds hold
  // twenty rounds of 2 x 50 ms.
  bool red = false;
  bool blue = false;
  EXPECT_TRUE(desktop_test::spin_until(
      [&] {
        const QColor c = colour();
        red = red || (c.red() > 200 && c.blue() < 50);
        blue = blue || (c.blue() > 200 && c.red() < 50);
        return red && blue;
      },
      2000))
      << "red " << red << ", blue " << blue;
}

}  // namespace
