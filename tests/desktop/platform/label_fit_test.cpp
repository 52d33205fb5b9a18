// A label shows what it holds whatever the font's line: "…" only where
// text is left out. And the tall font set other tests run under: DejaVu's
// glyphs and widths with a taller line.
#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>

#include "app/platform/label.hpp"
#include "app/platform/plain_text.hpp"
#include "tall_font_set.hpp"
#include "test_app.hpp"

namespace {

using app::platform::Label;

QByteArray dejavu(const char* file) {
  QFile f(QStringLiteral("/usr/share/fonts/truetype/dejavu/") + QString::fromLatin1(file));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A family added to this process only, DejaVu Sans with Noto Sans's line.
QString tall_family() {
  static const QString family = [] {
    const int id = QFontDatabase::addApplicationFontFromData(desktop_test::tall_copy(
        dejavu("DejaVuSans.ttf"), QStringLiteral("Valtrice Test Tall"), QStringLiteral("Book"), 1.069, 0.293));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.front();
  }();
  return family;
}

QFont font_of(const QString& family, double pixels) {
  QFont f(family);
  f.setPixelSize(int(pixels));
  return f;
}

TEST(TallFontSet, SameWidthsTallerLine) {
  desktop_test::app();
  ASSERT_EQ(tall_family().toStdString(), "Valtrice Test Tall");
  const QFontMetricsF tall(font_of(tall_family(), 12));
  const QFontMetricsF plain(font_of(QStringLiteral("DejaVu Sans"), 12));
  EXPECT_GT(tall.ascent(), plain.ascent());
  EXPECT_GT(tall.descent(), plain.descent());
  EXPECT_GT(tall.height(), 16.0) << "a 12-pixel line no longer fits 16 points";
  EXPECT_LT(plain.height(), 16.0);
  for (const QString& text : {QStringLiteral("0 loading"), QStringLiteral("Step 1 of 4"), QStringLiteral("Available")})
    EXPECT_DOUBLE_EQ(tall.horizontalAdvance(text), plain.horizontalAdvance(text)) << text.toStdString();
  EXPECT_TRUE(
      desktop_test::tall_copy(QByteArray("not a font"), QStringLiteral("X"), QStringLiteral("Book"), 1, 1).isEmpty());
}

// One line in a frame lower than the font's line is all there is: shown
// whole, no "…"; an empty label shows nothing; text that runs to lines the
// frame cannot hold is still cut after its first line.
TEST(LabelFit, ALineTallerThanItsFrameIsShownWhole) {
  desktop_test::app();
  const QFont font = font_of(tall_family(), 12);
  const struct {
    const char* text;
    double width;
    const char* shown;
  } cases[] = {
      {"0 loading", 120, "0 loading"},
      {"Step 1 of 4", 160, "Step 1 of 4"},
      {"", 160, ""},
      {"Presence unknown and then a good many more words", 120, nullptr},  // cut after its first line
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    Label label(text, {0, 0, c.width, 16});
    label.set_label_font(font);
    const QString shown = app::platform::without_isolates(label.shown_text());
    if (c.shown) {
      EXPECT_EQ(shown.toStdString(), c.shown) << c.text;
      EXPECT_FALSE(label.cut()) << c.text;
      EXPECT_TRUE(label.tool_tip().isEmpty()) << c.text;
    } else {
      EXPECT_TRUE(shown.endsWith(QChar(0x2026)) && text.startsWith(shown.chopped(1))) << shown.toStdString();
      EXPECT_FALSE(shown.contains(QStringLiteral("words"))) << shown.toStdString();
      EXPECT_TRUE(label.cut());
      EXPECT_EQ(label.tool_tip(), text);
    }
    EXPECT_EQ(label.shown_font(), font) << c.text << ": drawn in its own size, not shrunk";
  }
}

}  // namespace
