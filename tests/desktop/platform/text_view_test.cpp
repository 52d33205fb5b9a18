// The text view adds and drops entries in place, carries a handle and a
// hanging indent per run, fades with temporary opacities and imports HTML
// without reaching outside it.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFontMetricsF>
#include <QTemporaryDir>
#include <QTest>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include "app/platform/plain_text.hpp"
#include "app/platform/scroll_view.hpp"
#include "app/platform/text_view.hpp"
#include "test_app.hpp"

namespace {

using app::platform::AttributedString;
using app::platform::Color;
using app::platform::ParagraphStyle;
using app::platform::Point;
using app::platform::Rect;
using app::platform::TextRange;
using app::platform::TextRun;
using app::platform::TextView;
using app::platform::without_isolates;

const Color kWhite{1, 1, 1, 1};
const Color kGrey{0.5, 0.5, 0.5, 1};

QFont body_font() {
  QFont f;
  f.setPixelSize(13);
  return f;
}

// "[9:05 AM]  Alice:  text\n" with the name carrying the member's handle.
AttributedString chat_line(const QString& name, const QString& handle, const QString& text, double indent = 0) {
  const ParagraphStyle p{app::platform::TextAlignment::Natural, 2, 5, indent};
  AttributedString s;
  s.append({"[9:05 AM]  ", body_font(), kGrey, p, false, {}});
  s.append({name, body_font(), kWhite, p, false, handle});
  s.append({":  " + text, body_font(), kWhite, p, false, {}});
  s.append(TextRun::paragraph_break(body_font(), kWhite, p));
  return s;
}

int bright_pixels(const QImage& image, QRect area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += qGray(image.pixel(x, y)) > 128;
  return n;
}

TEST(TextView, EntriesAreAddedAndDroppedInPlace) {
  desktop_test::app();
  TextView view({0, 0, 600, 400});
  std::vector<AttributedString> lines;
  for (int i = 0; i < 2000; ++i) lines.push_back(chat_line("m" + QString::number(i), {}, "hi", (i % 3) * 10));
  view.set_entries(lines);
  ASSERT_EQ(view.entry_count(), 2000);
  const double full = view.frame().height;
  QTextDocument* doc = view.document();
  const QTextLayout* first_layout = doc->begin().layout();
  const QTextLayout* last_layout = doc->lastBlock().previous().layout();

  const TextRange added = view.append(chat_line("newest", {}, "hello"));
  EXPECT_EQ(without_isolates(doc->toPlainText().mid(added.start, added.length)),
            QString("[9:05 AM]  newest:  hello\n"));
  EXPECT_EQ(added.end(), view.length());
  EXPECT_GT(view.frame().height, full);
  EXPECT_EQ(doc->begin().layout(), first_layout) << "the old lines are not laid out again";

  view.remove_first_entries(500);
  EXPECT_EQ(view.entry_count(), 1501);
  EXPECT_TRUE(view.plain_text().startsWith("[9:05 AM]  m500:  hi\n"));
  EXPECT_LT(view.frame().height, full);
  EXPECT_EQ(doc->findBlock(int(view.length()) - 1).previous().layout(), last_layout);
  // Line 500 keeps its own hanging indent, not that of the dropped line 0.
  EXPECT_EQ(doc->begin().blockFormat().leftMargin(), 20);
  EXPECT_EQ(doc->begin().blockFormat().textIndent(), -20);

  view.remove_first_entries(5000);
  EXPECT_EQ(view.entry_count(), 0);
  EXPECT_EQ(view.length(), 0);
  EXPECT_EQ(view.frame().height, 400) << "never shorter than it was made";
}

TEST(TextView, LineBreaksFromOutsideStayOnTheirLine) {
  desktop_test::app();
  TextView view({0, 0, 600, 100});
  view.append(chat_line("a\u2028", {}, "x\r\ny\u2029"));
  const TextRange second = view.append(chat_line("b", {}, "z"));
  EXPECT_EQ(second.end(), view.length());
  EXPECT_EQ(view.document()->blockCount(), 3) << "two lines and the empty one after them";
  EXPECT_EQ(view.plain_text(), "[9:05 AM]  a\u2424:  x\u240D\u240Ay\u2424\n[9:05 AM]  b:  z\n");
  view.remove_first_entries(1);
  EXPECT_EQ(view.plain_text(), "[9:05 AM]  b:  z\n");
}

TEST(TextView, WrappedLinesHangUnderTheIndent) {
  desktop_test::app();
  TextView view({0, 0, 240, 100});
  view.append(chat_line("Alice", {}, "a message long enough to wrap onto a second and a third line here", 64));
  const QTextLayout* layout = view.document()->begin().layout();
  ASSERT_GE(layout->lineCount(), 2);
  EXPECT_EQ(layout->lineAt(1).x() - layout->lineAt(0).x(), 64);
}

TEST(TextView, HitTestFindsTheNameAndItsBox) {
  desktop_test::app();
  app::platform::View window({0, 0, 700, 500});
  auto* scroll = new app::platform::ScrollView({20, 20, 600, 120});
  auto* view = new TextView({0, 0, 600, 120});
  scroll->set_document_view(view);
  window.add_subview(scroll);
  for (int i = 0; i < 20; ++i) view->append(chat_line(i == 12 ? "Alice" : "Bob", QString::number(100 + i), "hello"));
  // Lines are laid out as they come into view: line 12 (from 280 down) is.
  scroll->scroll_to({0, 200});

  // Line 12 is the first with the name Alice; find its name on screen.
  const QTextBlock block = view->document()->findBlockByNumber(12);
  const QTextLine line = block.layout()->lineAt(0);
  const QFontMetricsF fm(body_font());
  const double name_x = block.layout()->position().x() + fm.horizontalAdvance("[9:05 AM]  ") + 3;
  const double mid_y = block.layout()->position().y() + line.y() + line.height() / 2;
  const Point in_window = view->convert_point_to({name_x, mid_y}, nullptr);

  const auto hit = view->hit_test(view->convert_point_from(in_window, nullptr));
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->user_handle, "112");
  EXPECT_EQ(without_isolates(view->document()->toPlainText().mid(hit->run.start, hit->run.length)), "Alice");
  const Rect box = view->convert_to(hit->run_rect, nullptr);
  EXPECT_TRUE(in_window.x >= box.x && in_window.x < box.max_x() && in_window.y >= box.y && in_window.y < box.max_y());
  EXPECT_NEAR(box.width, fm.horizontalAdvance("Alice"), 1);

  // The colon after the name carries no handle; the empty end of the line
  // and the space below the text are nothing at all.
  const auto colon = view->hit_test({name_x + fm.horizontalAdvance("Alice") + 1, mid_y});
  ASSERT_TRUE(colon.has_value());
  EXPECT_TRUE(colon->user_handle.isEmpty());
  EXPECT_FALSE(view->hit_test({590, mid_y}).has_value());
  EXPECT_FALSE(view->hit_test({10, view->frame().height - 1}).has_value());
}

TEST(TextView, TemporaryOpacitiesChangeNeitherTextNorLayout) {
  desktop_test::app();
  app::platform::View window({0, 0, 400, 100});
  auto* view = new TextView({0, 0, 400, 100});
  view->set_background({0, 0, 0, 1});
  window.add_subview(view);
  AttributedString big;
  QFont f = body_font();
  f.setPixelSize(28);
  big.append({"WWWWWWWW", f, kWhite, {}, false, {}});
  big.append(TextRun::paragraph_break(f, kWhite, {}));
  const TextRange line = view->append(big);
  window.show();
  const QTextLayout* layout = view->document()->begin().layout();
  const auto stored = view->color_runs(line);
  const QRect area(0, 0, 400, 40);
  ASSERT_GT(bright_pixels(view->grab().toImage(), area), 200);

  view->set_temporary_opacities({{{line.start, line.length - 1}, 0}});
  EXPECT_EQ(bright_pixels(view->grab().toImage(), area), 0) << "step 0 of the fade: invisible";
  view->set_temporary_opacities({{{line.start, line.length - 1}, 0.5}});
  const int half = bright_pixels(view->grab().toImage(), area);
  view->remove_temporary_colors();
  const int whole = bright_pixels(view->grab().toImage(), area);
  EXPECT_GT(whole, 200);
  EXPECT_LT(half, whole);
  EXPECT_EQ(view->color_runs(line), stored);
  EXPECT_EQ(view->document()->begin().layout(), layout);
}

TEST(TextView, TemporaryOpacitiesReplacedTogether) {
  desktop_test::app();
  app::platform::View window({0, 0, 400, 100});
  auto* view = new TextView({0, 0, 400, 100});
  view->set_background({0, 0, 0, 1});
  window.add_subview(view);
  QFont f = body_font();
  f.setPixelSize(20);
  AttributedString one;
  one.append({"WWWWWW", f, kWhite, {}, false, {}});
  one.append(TextRun::paragraph_break(f, kWhite, {}));
  const TextRange first = view->append(one);
  const TextRange second = view->append(one);
  window.show();
  const QRect top(0, 0, 400, 24);
  const QRect below(0, 26, 400, 24);
  const auto lit = [&](QRect area) { return bright_pixels(view->grab().toImage(), area); };
  ASSERT_GT(lit(top), 100);
  ASSERT_GT(lit(below), 100);

  view->set_temporary_opacities({{first, 0}, {second, 0}});
  EXPECT_EQ(lit(top), 0);
  EXPECT_EQ(lit(below), 0);
  view->set_temporary_opacities({{first, 0}});
  EXPECT_EQ(lit(top), 0);
  EXPECT_GT(lit(below), 100) << "a range left out shows its stored colour again";
  view->set_temporary_opacities({});
  EXPECT_GT(lit(top), 100);

  // A line of several runs, as a chat line has them, dims as a whole: at
  // 0 its place shows what it showed before the line came.
  const QRect third(0, 52, 400, 24);
  const QImage before_third = view->grab().toImage().copy(third);
  AttributedString parts;
  parts.append({"WWW", f, kWhite, {}, false, {}});
  parts.append({"MMM", f, {1, 1, 0.9, 1}, {}, false, {}});
  parts.append({"WWW", f, kWhite, {}, false, {}});
  parts.append(TextRun::paragraph_break(f, kWhite, {}));
  const TextRange line = view->append(parts);
  ASSERT_GT(lit(third), 100);
  view->set_temporary_opacities({{line, 0}});
  EXPECT_EQ(view->grab().toImage().copy(third), before_third);

  // Dropping the oldest line moves the dimmed line up with its opacity;
  // the line after it, appended later, keeps its own.
  view->append(one);
  const QRect fourth(0, 78, 400, 24);
  ASSERT_GT(lit(fourth), 100);
  view->remove_first_entries(1);
  EXPECT_GT(lit(top), 100);
  EXPECT_EQ(lit(below), 0) << "the dimmed line, one line higher";
  EXPECT_GT(lit(third), 100);
}

// A fading line drawn at an opacity looks as its runs drawn in their
// colours with that alpha; a range within a line dims only its part.
TEST(TextView, TemporaryOpacityDrawsTheStoredColoursAsTheirAlphaWould) {
  desktop_test::app();
  app::platform::View window({0, 0, 400, 60});
  auto* view = new TextView({0, 0, 400, 60});
  view->set_background({0, 0, 0, 1});
  window.add_subview(view);
  QFont f = body_font();
  f.setPixelSize(24);
  const auto runs = [&f](double alpha) {
    AttributedString parts;
    parts.append({"WWW", f, {1, 1, 1, alpha}, {}, false, {}});
    parts.append({"MMM", f, {0.2, 0.66, 0.94, alpha}, {}, false, {}});
    parts.append({"WWW\n", f, {0.95, 0.44, 0.36, alpha}, {}, false, {}});
    return parts;
  };
  const TextRange line = view->append(runs(1));
  window.show();
  const auto shot = [&] { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); };
  const QImage whole = shot();

  // The same runs stored in their colours at half alpha, in a window of
  // their own.
  app::platform::View other({0, 0, 400, 60});
  auto* faint = new TextView({0, 0, 400, 60});
  faint->set_background({0, 0, 0, 1});
  other.add_subview(faint);
  faint->append(runs(0.5));
  other.show();
  const QImage by_colour = faint->grab().toImage().convertToFormat(QImage::Format_RGB32);
  view->set_temporary_opacities({{line, 0.5}});
  const QImage by_opacity = shot();
  ASSERT_EQ(by_colour.size(), by_opacity.size());
  int differing = 0;
  for (int y = 0; y < by_colour.height(); ++y)
    for (int x = 0; x < by_colour.width(); ++x) {
      const QColor a = by_colour.pixelColor(x, y), b = by_opacity.pixelColor(x, y);
      differing +=
          std::abs(a.red() - b.red()) > 2 || std::abs(a.green() - b.green()) > 2 || std::abs(a.blue() - b.blue()) > 2;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_NE(by_opacity, whole);

  view->set_temporary_opacities({{line, 0}});
  EXPECT_EQ(bright_pixels(shot(), QRect(0, 0, 400, 60)), 0);
  // Only the middle run hidden: the white runs around it stay whole.
  view->set_temporary_opacities({{{line.start + 3, 3}, 0}});
  const QImage middle = shot();
  int same = 0, hidden = 0;
  for (int y = 0; y < middle.height(); ++y)
    for (int x = 0; x < middle.width(); ++x) {
      same += middle.pixel(x, y) == whole.pixel(x, y);
      hidden += middle.pixel(x, y) != whole.pixel(x, y) && QColor(middle.pixel(x, y)).lightness() < 20;
    }
  EXPECT_GT(hidden, 50) << "the middle run is gone";
  EXPECT_GT(bright_pixels(middle, QRect(0, 0, 400, 60)), 200) << "its neighbours show";
  view->remove_temporary_colors();
  EXPECT_EQ(shot(), whole);
}

TEST(TextView, HtmlImportReadsNoFile) {
  desktop_test::app();
  QTemporaryDir dir;
  QImage red(40, 30, QImage::Format_RGB32);
  red.fill(Qt::red);
  const QString png = dir.filePath("secret.png");
  ASSERT_TRUE(red.save(png));
  QFile css(dir.filePath("evil.css"));
  ASSERT_TRUE(css.open(QIODevice::WriteOnly));
  css.write("body { background-color: #ff0000; color: #ff0000; }");
  css.close();

  app::platform::View window({0, 0, 400, 200});
  auto* view = new TextView({0, 0, 400, 200});
  view->set_background({0, 0, 0, 1});
  window.add_subview(view);
  view->set_html(QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"file://%1\"></head><body>"
                                "<p style=\"color: #ffffff\">Notes</p><img src=\"%2\"><img src=\"file://%2\">"
                                "<img src=\"https://example.invalid/x.png\"></body></html>")
                     .arg(css.fileName(), png));
  window.show();
  EXPECT_TRUE(view->plain_text().startsWith("Notes"));
  const QImage shot = view->grab().toImage();
  int reddish = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      reddish += c.red() > 150 && c.green() < 80;
    }
  EXPECT_EQ(reddish, 0);
}

}  // namespace

namespace {

TEST(TextView, MouseSelectsAndTheWheelScrollsTheEnclosingView) {
  desktop_test::app();
  app::platform::View window({0, 0, 640, 200});
  auto* scroll = new app::platform::ScrollView({0, 0, 640, 200});
  auto* view = new TextView({0, 0, 640, 200});
  scroll->set_document_view(view);
  window.add_subview(scroll);
  for (int i = 0; i < 40; ++i) view->append(chat_line("Bob", "7", "line " + QString::number(i)));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  QWidget* surface = view->editor()->viewport();
  QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(2, 20));
  QTest::mouseMove(surface, QPoint(300, 60));
  QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(300, 60));
  EXPECT_FALSE(view->editor()->textCursor().selectedText().isEmpty());

  // A wheel turn as the window system delivers it: only such events
  // travel up to the parents when the widget under the pointer ignores them.
  QWheelEvent wheel(QPointF(100, 100), surface->mapToGlobal(QPointF(100, 100)), {}, QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&wheel);
  QApplication::instance()->notify(surface, &wheel);
  EXPECT_GT(scroll->visible_rect().y, 0) << "the wheel turned towards the user shows later lines";
}

}  // namespace

// Entries out of view are not laid out until they come into it; a reader
// who scrolls up into them keeps seeing the lines on screen where the
// scroll puts them, though the lines above change height as they are laid
// out.
TEST(TextView, LinesAreLaidOutAsTheyComeIntoViewAndTheReaderKeepsThePlace) {
  desktop_test::app();
  app::platform::View window({0, 0, 500, 300});
  auto* scroll = new app::platform::ScrollView({0, 0, 400, 200});
  auto* view = new TextView({0, 0, 400, 200});
  scroll->set_document_view(view);
  scroll->set_keeps_end(true);
  view->set_fills_clip_view(true);
  window.add_subview(scroll);
  std::vector<AttributedString> lines;
  // Lines of one to five rows: the estimate of their height is often off.
  for (int i = 0; i < 300; ++i)
    lines.push_back(chat_line("m" + QString::number(i), {}, QString(12 + (i * 37) % 160, QLatin1Char('x')) + " end"));
  view->begin_batch();
  view->append(lines);
  view->end_batch();
  const auto laid_out = [&] {
    int n = 0;
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next()) n += b.layout()->lineCount() > 0;
    return n;
  };
  EXPECT_LE(laid_out(), 20) << "the lines at the end, in view";
  EXPECT_LE(view->laid_out_count(), 20);
  ASSERT_GT(scroll->visible_rect().y, 0) << "the view followed the end";

  // The first line fully in view, and where it shows.
  const auto first_in_view = [&] {
    const double top = scroll->visible_rect().y;
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next())
      if (b.layout()->position().y() >= top) return b;
    return QTextBlock();
  };
  const QTextBlock seen = first_in_view();
  ASSERT_TRUE(seen.isValid());
  const double on_screen = seen.layout()->position().y() - scroll->visible_rect().y;
  scroll->scroll_to({0, scroll->visible_rect().y - 150});
  EXPECT_NEAR(seen.layout()->position().y() - scroll->visible_rect().y, on_screen + 150, 0.5)
      << "the line the reader saw moved down by the scroll, no more";
  const app::platform::Rect shown = scroll->visible_rect();
  for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next()) {
    const QRectF r = view->document()->documentLayout()->blockBoundingRect(b);
    if (r.bottom() > shown.y && r.top() < shown.y + shown.height) {
      EXPECT_GT(b.layout()->lineCount(), 0) << "line " << b.blockNumber() << " is in view";
    }
  }
  // Back to the top: the text is whole, and the view shows its first line.
  scroll->scroll_to({0, 0});
  EXPECT_GT(view->document()->begin().layout()->lineCount(), 0);
  EXPECT_TRUE(view->plain_text().startsWith("[9:05 AM]  m0:  "));
  EXPECT_EQ(view->frame().height, std::ceil(view->document()->size().height()));
}
