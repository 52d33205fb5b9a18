// Shadows and glows reach past the superview's edge: a row's selection box
// glows onto the rows around it, and the glow follows the box.
#include <gtest/gtest.h>

#include <QScreen>

#include <cmath>

#include "app/platform/box.hpp"
#include "app/platform/scroll_view.hpp"
#include "app/platform/text_view.hpp"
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

// A view at an alpha over what lies beneath: the window draws it as the
// view drawn at that alpha over its backdrop, a grab (into a picture) the
// same, and only its repainted part is drawn again.
TEST(Alpha, AViewFadesOverWhatLiesBeneathInTheWindowAsInAGrab) {
  desktop_test::app();
  View window({0, 0, 200, 100});
  paint_black(window);
  auto* under = new app::platform::Box({0, 0, 200, 100});
  under->set_fill({0.8, 0.1, 0.1, 1});
  window.add_subview(under);
  auto* fading = new View({20, 20, 160, 60});
  auto* box = new app::platform::Box({0, 0, 80, 60});
  box->set_fill({0.1, 0.2, 0.9, 1});
  fading->add_subview(box);
  window.add_subview(fading);
  fading->set_alpha(0.25);
  window.show();
  desktop_test::settle();
  window.repaint();
  // What the window itself drew, not a new picture of it.
  const QImage drawn = window.screen()->grabWindow(window.winId()).toImage();
  const QImage grabbed = window.grab().toImage();
  const auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
  };
  const QColor expected =
      QColor::fromRgbF(0.8f * 0.75f + 0.1f * 0.25f, 0.1f * 0.75f + 0.2f * 0.25f, 0.1f * 0.75f + 0.9f * 0.25f);
  for (const QImage* shot : {&drawn, &grabbed}) {
    EXPECT_TRUE(near(shot->pixelColor(40, 50), expected)) << shot->pixelColor(40, 50).name().toStdString();
    EXPECT_TRUE(near(shot->pixelColor(150, 50), QColor::fromRgbF(0.8f, 0.1f, 0.1f)))
        << "the view draws nothing there: " << shot->pixelColor(150, 50).name().toStdString();
    EXPECT_TRUE(near(shot->pixelColor(5, 5), QColor::fromRgbF(0.8f, 0.1f, 0.1f)));
  }
  // A repaint of part of the faded view leaves the rest as it was.
  box->update(QRect(0, 0, 10, 10));
  desktop_test::settle();
  const QImage again = window.screen()->grabWindow(window.winId()).toImage();
  EXPECT_TRUE(near(again.pixelColor(25, 25), expected)) << again.pixelColor(25, 25).name().toStdString();
  EXPECT_TRUE(near(again.pixelColor(40, 50), expected));
}

// A text view that draws what lies beneath it from a picture, inside a view
// fading in: the picture is of what lies beneath as it is drawn without the
// alpha (the fade applies to the whole once), it is taken without a word
// from Qt, and once the fade ends the window is as if it never faded.
TEST(Alpha, ATextViewOverAStillBackdropFadesInWithWhatLiesBeneathIt) {
  desktop_test::app();
  static int painter_warnings = 0;
  painter_warnings = 0;
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
    painter_warnings += m.contains(QStringLiteral("Painter")) || m.contains(QStringLiteral("painter"));
  });
  View window({0, 0, 200, 100});
  paint_black(window);
  auto* fading = new View({0, 0, 200, 100});
  window.add_subview(fading);
  auto* under = new app::platform::Box({0, 0, 200, 100});
  under->set_fill({0.8, 0.1, 0.1, 1});
  fading->add_subview(under);
  auto* scroll = new app::platform::ScrollView({20, 20, 160, 60});
  scroll->set_draws_background(false);
  auto* text = new app::platform::TextView({0, 0, 160, 60});
  scroll->set_document_view(text);
  text->set_fills_clip_view(true);
  text->set_background({0, 0, 0, 0});
  fading->add_subview(scroll);
  text->set_caches_backdrop(true);
  fading->set_alpha(0.5);
  window.show();
  desktop_test::settle();
  window.repaint();
  const auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
  };
  const QColor half = QColor::fromRgbF(0.4f, 0.05f, 0.05f);
  const QImage during = window.screen()->grabWindow(window.winId()).toImage();
  EXPECT_TRUE(near(during.pixelColor(100, 50), half))
      << "beneath the text: " << during.pixelColor(100, 50).name().toStdString();
  EXPECT_TRUE(near(during.pixelColor(5, 5), half)) << during.pixelColor(5, 5).name().toStdString();
  fading->set_alpha(1);
  desktop_test::settle();
  window.repaint();
  const QImage after = window.screen()->grabWindow(window.winId()).toImage();
  EXPECT_TRUE(near(after.pixelColor(100, 50), QColor::fromRgbF(0.8f, 0.1f, 0.1f)))
      << after.pixelColor(100, 50).name().toStdString();
  qInstallMessageHandler(previous);
  EXPECT_EQ(painter_warnings, 0);
}

// A view fading inside another that fades (a panel fading in while the
// whole chat area still does): each draws at its alpha over what lies
// beneath it, without a word from Qt.
TEST(Alpha, AFadingViewInsideAFadingViewDrawsAtBothAlphas) {
  desktop_test::app();
  static int painter_warnings = 0;
  painter_warnings = 0;
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
    painter_warnings += m.contains(QStringLiteral("Painter")) || m.contains(QStringLiteral("painter"));
  });
  View window({0, 0, 200, 100});
  paint_black(window);
  auto* outer = new View({0, 0, 200, 100});
  window.add_subview(outer);
  auto* under = new app::platform::Box({0, 0, 200, 100});
  under->set_fill({0.8, 0.1, 0.1, 1});
  outer->add_subview(under);
  auto* inner = new View({20, 20, 160, 60});
  auto* box = new app::platform::Box({0, 0, 160, 60});
  box->set_fill({0.1, 0.2, 0.9, 1});
  inner->add_subview(box);
  outer->add_subview(inner);
  outer->set_alpha(0.5);
  inner->set_alpha(0.5);
  window.show();
  desktop_test::settle();
  window.repaint();
  const QImage drawn = window.screen()->grabWindow(window.winId()).toImage();
  qInstallMessageHandler(previous);
  const auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
  };
  // Inside: (red / 2 + blue / 2) / 2 over black; outside: red / 2.
  const QColor both = QColor::fromRgbF(0.225f, 0.075f, 0.25f);
  EXPECT_TRUE(near(drawn.pixelColor(100, 50), both)) << drawn.pixelColor(100, 50).name().toStdString();
  EXPECT_TRUE(near(drawn.pixelColor(5, 5), QColor::fromRgbF(0.4f, 0.05f, 0.05f)))
      << drawn.pixelColor(5, 5).name().toStdString();
  EXPECT_EQ(painter_warnings, 0);
}
