// Shadows and glows reach past the superview's edge: a row's selection box
// glows onto the rows around it, and the glow follows the box.
#include <gtest/gtest.h>

#include "app/platform/box.hpp"
#include "test_app.hpp"

namespace {

using app::platform::Rect;
using app::platform::View;

int blue_at(const QImage& image, int x, int y) { return qBlue(image.pixel(x, y)); }

// A black background, so that any blue in a grab is the glow's.
void paint_black(View& window) {
  window.setAutoFillBackground(true);
  window.setAttribute(Qt::WA_NoSystemBackground, false);
  QPalette pal = window.palette();
  pal.setColor(QPalette::Window, Qt::black);
  window.setPalette(pal);
}

TEST(Shadow, GlowOfABoxInARowIsNotClippedByTheRow) {
  desktop_test::app();
  View window({0, 0, 300, 200});
  paint_black(window);
  auto* row = new View({0, 100, 300, 52});
  window.add_subview(row);
  auto* selection = new app::platform::Box({4, 1, 292, 50});
  selection->set_fill({0.07, 0.19, 0.37, 0.96});
  row->add_subview(selection);
  window.show();
  // The row's top edge is at widget row 48, its bottom at 99.
  ASSERT_EQ(blue_at(window.grab().toImage(), 150, 44), 0);

  selection->set_shadow(app::platform::Shadow{{0.02, 0.62, 1.0, 0.86}, 8, {0, 0}});
  QImage shot = window.grab().toImage();
  EXPECT_GT(blue_at(shot, 150, 44), 20) << "glow above the row";
  EXPECT_GT(blue_at(shot, 150, 102), 20) << "glow below the row";
  EXPECT_EQ(blue_at(shot, 150, 20), 0) << "and it fades out";

  row->set_frame({0, 40, 300, 52});
  desktop_test::settle();
  shot = window.grab().toImage();
  EXPECT_EQ(blue_at(shot, 150, 44), 0) << "the glow left with the row";
  EXPECT_GT(blue_at(shot, 150, 104), 20);

  selection->set_hidden(true);
  desktop_test::settle();
  EXPECT_EQ(blue_at(window.grab().toImage(), 150, 104), 0) << "a hidden box casts nothing";
  selection->set_hidden(false);
  selection->set_shadow(std::nullopt);
  EXPECT_EQ(blue_at(window.grab().toImage(), 150, 104), 0);
}

// A panel built hidden casts its shadow once it shows, not before.
TEST(Shadow, AViewBuiltHiddenCastsItsShadowWhenShown) {
  desktop_test::app();
  View window({0, 0, 300, 200});
  paint_black(window);
  auto* panel = new app::platform::Box({50, 50, 200, 100});
  panel->set_fill({0.07, 0.19, 0.37, 0.96});
  panel->set_hidden(true);
  window.add_subview(panel);
  panel->set_shadow(app::platform::Shadow{{0.02, 0.62, 1.0, 0.86}, 8, {0, 0}});
  window.show();
  desktop_test::settle();
  EXPECT_EQ(blue_at(window.grab().toImage(), 150, 46), 0);

  panel->set_hidden(false);
  desktop_test::settle();
  // The panel's top edge is at widget row 50; the glow reaches above it.
  EXPECT_GT(blue_at(window.grab().toImage(), 150, 46), 20) << "glow above the panel";

  panel->set_frame({50, 80, 200, 100});  // its top edge at widget row 20
  desktop_test::settle();
  EXPECT_GT(blue_at(window.grab().toImage(), 150, 16), 20) << "and it follows the panel";
}

}  // namespace
