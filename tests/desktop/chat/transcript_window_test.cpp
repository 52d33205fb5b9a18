// The transcript of the launched window: lines in place, the 2,000-line
// bound, the reader's scroll position, names under the pointer and the fade
// of new lines.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QtTest/QTest>

#include "app/desktop/controls/animation_helpers.hpp"
#include "app/platform/font.hpp"
#include "app/platform/plain_text.hpp"
#include "chat_window.hpp"

namespace {

using namespace app::desktop;
using namespace chat_samples;
using namespace chat_window_test;
using app::platform::Point;

// Many lines in one tick of the pump, as a busy channel brings them.
void flood(ChatWindow& w, std::uint8_t index, int first, int count) {
  for (int i = first; i < first + count; ++i)
    (void)w.network.events.send(
        ClientEvent::Chat{ChatEvent::Message{"line " + std::to_string(i), member(7, "Ann"), index}});
  w.delegate->pump().tick();
  desktop_test::settle();
}

QStringList view_lines(ChatWindow& w) {
  QStringList lines = w.chat_area().transcript->plain_text().split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
  return lines;
}

TEST(TranscriptWindow, LinesShowWithTheirTimeAndKind) {
  ChatWindow w;
  w.connect();
  w.join(pub(1033), 0);
  w.chat(ChatEvent::MemberJoined{member(5, "Bo#5"), 0});
  w.message(0, member(7, "Ann#1234"), "hi lobbyLink(1,Fun Lobby); all");
  w.send(ClientEvent::Notice{"whisper to Zed failed: offline"});
  desktop_test::settle();
  const QStringList lines = view_lines(w);
  ASSERT_EQ(lines.size(), 5);
  const QRegularExpression time(QStringLiteral("^\\[\\d{1,2}:\\d{2}\\s?\\S+\\]  "));
  for (const QString& line : lines) EXPECT_TRUE(time.match(line).hasMatch()) << line.toStdString();
  EXPECT_TRUE(lines[0].endsWith("Welcome to Valtrice."));
  EXPECT_TRUE(lines[1].endsWith("Joined General."));
  EXPECT_TRUE(lines[2].endsWith("\u2022  Bo joined the channel."));
  EXPECT_TRUE(lines[3].endsWith("Ann:  hi Fun Lobby all")) << lines[3].toStdString();
  EXPECT_TRUE(lines[4].endsWith("!  whisper to Zed failed: offline"));

  // Without timestamps and without member lines: stored, not drawn.
  (void)w.model().set_transcript_options({false, false});
  w.delegate->chat().render_transcript(false);
  EXPECT_EQ(view_lines(w), (QStringList{"Welcome to Valtrice.", "Joined General.", "Ann:  hi Fun Lobby all",
                                        "!  whisper to Zed failed: offline"}));
  w.chat(ChatEvent::MemberLeft{member(5, "Bo#5"), 0});
  EXPECT_EQ(w.tab_with(0)->transcript.size(), 6u);
  EXPECT_EQ(view_lines(w).size(), 4);
  EXPECT_TRUE(w.chat_area().text_fades().empty()) << "a hidden newest line starts no fade";
}

TEST(TranscriptWindow, WrappedLinesHangUnderTheName) {
  ChatWindow w;
  w.connect();
  w.join(pub(1033), 0);
  w.message(0, member(7, "Ann"), std::string(40, 'x') + " " + std::string(300, 'y') + " and more words to wrap");
  desktop_test::settle();
  const QTextBlock block = w.chat_area().transcript->document()->lastBlock().previous();
  const QTextLayout* layout = block.layout();
  ASSERT_GE(layout->lineCount(), 2);
  // One indent per prefix length, measured on the first prefix of that
  // length the render met (the clock decides which lines share it).
  const auto prefix_of = [](const QTextBlock& b) {
    return app::platform::without_isolates(b.text()).section(QStringLiteral("]  "), 0, 0) + QStringLiteral("]  ");
  };
  QString first = prefix_of(block);
  for (QTextBlock b = block.document()->begin(); b.isValid(); b = b.next()) {
    if (prefix_of(b).size() != first.size()) continue;
    first = prefix_of(b);
    break;
  }
  const QFontMetricsF time(app::platform::font(app::platform::FontName::EurostileRegular, 12));
  EXPECT_NEAR(layout->lineAt(1).x() - layout->lineAt(0).x(), time.horizontalAdvance(first), 0.5);
}

TEST(TranscriptWindow, TwoThousandAndFirstLineDropsTheOldestFiveHundred) {
  ChatWindow w;
  (void)w.model().set_transcript_options({true, false});
  w.connect();
  w.join(pub(1033), 0);  // "Welcome to Valtrice." and "Joined General." come first
  for (int i = 1; i < 1999; i += 3) {
    for (int k = i; k < i + 3 && k < 1999; ++k)
      (void)w.network.events.send(
          ClientEvent::Chat{k % 2 ? ChatEvent(ChatEvent::Message{"line " + std::to_string(k), member(7, "Ann"), 0})
                                  : ChatEvent(ChatEvent::MemberJoined{member(std::uint32_t(k), "m"), 0})});
  }
  w.delegate->pump().tick();
  desktop_test::settle();
  const std::size_t drawn_before = std::size_t(w.chat_area().transcript->entry_count());
  ASSERT_EQ(w.tab_with(0)->transcript.size(), 2000u);
  flood(w, 0, 1999, 1);
  const ChannelTab& tab = *w.tab_with(0);
  ASSERT_EQ(tab.transcript.size(), 1501u);
  // The view dropped exactly the drawn lines among the 500 oldest.
  std::size_t drawn = 0;
  for (const TranscriptEntry& e : tab.transcript) drawn += e.body.as<TranscriptBody::Membership>() == nullptr;
  EXPECT_EQ(std::size_t(w.chat_area().transcript->entry_count()), drawn);
  EXPECT_LT(drawn, drawn_before);
  const QStringList lines = view_lines(w);
  EXPECT_TRUE(lines.front().endsWith("Ann:  line 499")) << lines.front().toStdString();
  EXPECT_TRUE(lines.back().endsWith("Ann:  line 1999"));
}

// The view draws each line from its record: a line that reached the tab
// with no record (a caller that wrote the model and told no view) puts the
// view out of step, and the next record draws the tab whole, that line
// with it, rather than leaving a gap.
TEST(TranscriptWindow, ALineTheViewNeverHeardOfIsDrawnWithTheNext) {
  ChatWindow w;
  w.connect();
  w.join(pub(1033), 0);
  flood(w, 0, 0, 2);
  (void)w.model().tell_error("a line with no record", "9:00 AM");
  flood(w, 0, 2, 2);
  const QStringList lines = view_lines(w);
  ASSERT_EQ(lines.size(), 7) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[3].endsWith("Ann:  line 1"));
  EXPECT_TRUE(lines[4].endsWith("!  a line with no record")) << lines[4].toStdString();
  EXPECT_TRUE(lines[6].endsWith("Ann:  line 3"));
  EXPECT_EQ(std::size_t(w.chat_area().transcript->entry_count()), w.tab_with(0)->transcript.size());
}

// The bound trims in several ticks, past member lines the view does not
// draw, with the tab shown or while another is: the view always holds what
// drawing the tab afresh gives, and keeps to it through the next trims.
TEST(TranscriptWindow, TheViewHoldsItsTabsLinesThroughTrims) {
  struct Case {
    const char* what;
    bool away;
  };
  for (const Case c : {Case{"the tab shown", false}, Case{"another tab shown while the lines come", true}}) {
    ChatWindow w;
    (void)w.model().set_transcript_options({true, false});
    w.connect();
    w.join(pub(1033), 0);
    w.join(pub(1030), 1);
    w.select_tab(c.away ? 1 : 0);
    const auto same_as_drawn_afresh = [&](const char* when) {
      const QStringList seen = view_lines(w);
      w.delegate->chat().render_transcript(false);
      EXPECT_EQ(seen, view_lines(w)) << c.what << ", " << when;
    };
    // Four ticks of 900 lines, every third a member line: the third and the
    // fourth trim.
    for (int tick = 0; tick < 4; ++tick) {
      for (int k = tick * 900; k < (tick + 1) * 900; ++k)
        (void)w.network.events.send(
            ClientEvent::Chat{k % 3 ? ChatEvent(ChatEvent::Message{"line " + std::to_string(k), member(7, "Ann"), 0})
                                    : ChatEvent(ChatEvent::MemberJoined{member(std::uint32_t(k), "m"), 0})});
      w.delegate->pump().tick();
      desktop_test::settle();
    }
    ASSERT_GT(w.tab_with(0)->first_line, 0u) << "the bound trimmed";
    if (c.away) w.select_tab(0);
    same_as_drawn_afresh("shown");
    flood(w, 0, 5000, 700);
    same_as_drawn_afresh("trimmed once more");
    EXPECT_TRUE(view_lines(w).back().endsWith("Ann:  line 5699")) << c.what;
  }
}

// The blocks of the transcript's document that have their lines, and
// whether each lies at least in part in the visible rectangle.
struct LaidOut {
  int blocks = 0;
  int outside_view = 0;
};
LaidOut laid_out_blocks(ChatWindow& w) {
  auto* view = w.chat_area().transcript.get();
  const app::platform::Rect shown = w.chat_area().chat_scroll_view->visible_rect();
  LaidOut out;
  for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next()) {
    if (b.layout()->lineCount() == 0) continue;
    ++out.blocks;
    const QRectF r = view->document()->documentLayout()->blockBoundingRect(b);
    out.outside_view += r.bottom() <= shown.y || r.top() >= shown.y + shown.height;
  }
  return out;
}

// 5,000 lines in one tick of the pump, as a flood brings them: the bound
// keeps the newest and the view shows a few dozen. Only the lines shown are
// laid out: none of those the bound took in the same tick, none of those
// kept above the view. Those come into view, and are laid out, as the
// reader scrolls up.
TEST(TranscriptWindow, AFloodsDroppedLinesAreNeverLaidOut) {
  ChatWindow w;
  w.connect();
  w.join(pub(1033), 0);
  desktop_test::settle();
  auto* view = w.chat_area().transcript.get();
  const long long before = view->laid_out_count();
  flood(w, 0, 0, 5000);
  const ChannelTab& tab = *w.tab_with(0);
  ASSERT_EQ(tab.transcript.size(), 1502u) << "2 lines before, 5,000 more, trimmed by 500 at 2,001";
  const QStringList lines = view_lines(w);
  ASSERT_EQ(lines.size(), 1502);
  EXPECT_TRUE(lines.back().endsWith("Ann:  line 4999"));
  EXPECT_TRUE(lines.front().endsWith("Ann:  line 3498")) << lines.front().toStdString();

  const long long laid = view->laid_out_count() - before;
  const LaidOut now = laid_out_blocks(w);
  EXPECT_GT(now.blocks, 10) << "the lines in view";
  EXPECT_EQ(now.outside_view, 0) << "no line out of view is laid out";
  EXPECT_LE(laid, now.blocks + 2) << "every layout was of a line in view";

  // Scrolled to the top, the oldest lines are laid out, and only those.
  restore_scroll(*w.chat_area().chat_scroll_view.get(), {0, 0});
  desktop_test::settle();
  EXPECT_EQ(laid_out_blocks(w).outside_view, now.blocks) << "the newest lines keep theirs";
  EXPECT_TRUE(view->document()->begin().layout()->lineCount() > 0);
  EXPECT_LT(view->laid_out_count() - before, 4 * (now.blocks + 2));
}

TEST(TranscriptWindow, FollowsTheBottomOnlyWhenTheReaderIsThere) {
  ChatWindow w;
  w.connect();
  w.join(pub(1033), 0);
  flood(w, 0, 0, 120);
  auto& scroll = *w.chat_area().chat_scroll_view.get();
  const double bottom = scroll.document_rect().height - scroll.visible_rect().height;
  ASSERT_GT(bottom, 100);
  EXPECT_NEAR(scroll.visible_rect().y, bottom, 0.5) << "the first lines followed";

  struct Case {
    double above_bottom;
    bool follows;
  };
  for (const Case c : {Case{0, true}, Case{3, true}, Case{5, false}, Case{400, false}}) {
    const double end = scroll.document_rect().height - scroll.visible_rect().height;
    restore_scroll(scroll, {0, end - c.above_bottom});
    const double before = scroll.visible_rect().y;
    flood(w, 0, 1000, 1);
    const double new_end = scroll.document_rect().height - scroll.visible_rect().height;
    if (c.follows)
      EXPECT_NEAR(scroll.visible_rect().y, new_end, 0.5) << c.above_bottom;
    else
      EXPECT_NEAR(scroll.visible_rect().y, before, 0.5) << c.above_bottom;
  }
}

// A reader scrolled up through a flood whose lines the bound trims in the
// same tick: the line read stays where it was on screen though the lines
// above it went and those below were never laid out, the pointer selects
// it and the copy key copies it; back at the bottom, the newest lines of
// the next flood fade in.
TEST(TranscriptWindow, AReaderScrolledUpKeepsThePlaceThroughAFloodAndCopiesTheLineRead) {
  ChatWindow w;
  w.connect();
  w.join(pub(1033), 0);
  flood(w, 0, 0, 1800);
  auto& scroll = *w.chat_area().chat_scroll_view.get();
  auto* view = w.chat_area().transcript.get();
  const double end = scroll.document_rect().height - scroll.visible_rect().height;
  restore_scroll(scroll, {0, end - 900});
  desktop_test::settle();

  // The first line wholly in view, and where it shows.
  const auto line_at_top = [&] {
    const double top = scroll.visible_rect().y;
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next())
      if (b.layout()->position().y() >= top) return b;
    return QTextBlock();
  };
  const QTextBlock read = line_at_top();
  ASSERT_TRUE(read.isValid());
  ASSERT_GT(read.layout()->lineCount(), 0);
  const QString text = app::platform::without_isolates(read.text());
  const double on_screen = read.layout()->position().y() - scroll.visible_rect().y;

  flood(w, 0, 2000, 600);
  ASSERT_EQ(w.tab_with(0)->transcript.size(), 1902u) << "1,802 and 600 more, trimmed by 500 at 2,001";
  QTextBlock now = view->document()->begin();
  while (now.isValid() && app::platform::without_isolates(now.text()) != text) now = now.next();
  ASSERT_TRUE(now.isValid()) << "the line read is kept: " << text.toStdString();
  EXPECT_NEAR(now.layout()->position().y() - scroll.visible_rect().y, on_screen, 0.5) << "the line read stayed put";
  // The flood's lines all lie below the view: none of them is laid out.
  int flood_laid_out = 0;
  for (QTextBlock b = now; b.isValid(); b = b.next())
    flood_laid_out += b.layout()->lineCount() > 0 && b.text().contains(QStringLiteral("line 2"));
  EXPECT_EQ(flood_laid_out, 0);

  // A drag over the line read selects it, and the copy key copies it.
  QTextEdit* editor = view->editor();
  QWidget* viewport = editor->viewport();
  const QRect first = editor->cursorRect(QTextCursor(now));
  const int y = first.center().y();
  QTest::mousePress(viewport, Qt::LeftButton, {}, {first.left() + 1, y});
  QMouseEvent drag(QEvent::MouseMove, QPointF(viewport->width() - 10, y),
                   viewport->mapToGlobal(QPointF(viewport->width() - 10, y)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(viewport, &drag);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, {viewport->width() - 10, y});
  ASSERT_TRUE(editor->textCursor().hasSelection());
  QApplication::clipboard()->clear();
  QTest::keySequence(editor, QKeySequence::Copy);
  const QString body = text.section(QStringLiteral("]  "), 1);
  EXPECT_TRUE(app::platform::without_isolates(QApplication::clipboard()->text()).contains(body))
      << QApplication::clipboard()->text().toStdString() << " / " << body.toStdString();

  // At the bottom again, the newest lines of a flood fade in.
  restore_scroll(scroll, {0, scroll.document_rect().height});
  desktop_test::settle();
  for (int i = 3000; i < 3040; ++i)
    (void)w.network.events.send(
        ClientEvent::Chat{ChatEvent::Message{"line " + std::to_string(i), member(7, "Ann"), 0}});
  w.delegate->pump().tick();
  // The test holds the fades at their first step: on a loaded machine their
  // own 25 ms timer could end them while the window settles.
  w.chat_area().text_fade_timer()->stop();
  desktop_test::settle();
  ASSERT_FALSE(w.chat_area().text_fades().empty());
  const auto& runs = w.chat_area().text_fades().back().runs;
  ASSERT_FALSE(runs.empty());
  EXPECT_GE(runs.back().start + runs.back().length, view->length() - 1) << "the newest line fades";
  EXPECT_TRUE(view_lines(w).back().endsWith("Ann:  line 3039"));
}

TEST(TranscriptWindow, NameUnderThePointerGivesItsHandle) {
  ChatWindow w;
  (void)w.model().set_transcript_options({false, true});
  w.connect();
  w.join(pub(1033), 0);
  w.message(0, member(4242, "Ann#1234"), "hello");
  desktop_test::settle();
  auto* view = w.chat_area().transcript.get();
  const QTextBlock block = view->document()->lastBlock().previous();
  ASSERT_TRUE(app::platform::without_isolates(block.text()).startsWith("Ann:"));
  const QTextLine line = block.layout()->lineAt(0);
  const double mid_y = block.layout()->position().y() + line.y() + line.height() / 2;
  const double x0 = block.layout()->position().x() + line.x();
  const QFontMetricsF name(app::platform::font(app::platform::FontName::EurostileBold, 13));
  const auto at = [&](double x) {
    return w.delegate->chat().user_handle_at_point(view->convert_point_to({x, mid_y}, nullptr),
                                                   w.delegate->state().window->content_view());
  };

  const auto hit = at(x0 + 2);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->first, 4242u);
  EXPECT_NEAR(hit->second.width, name.horizontalAdvance("Ann"), 1);
  EXPECT_FALSE(at(x0 + name.horizontalAdvance("Ann") + 2).has_value()) << "the colon";
  EXPECT_FALSE(at(x0 + name.horizontalAdvance("Ann:  hel")).has_value()) << "the message";
  EXPECT_FALSE(at(view->frame().width - 30).has_value()) << "past the line's end";
}

TEST(TranscriptWindow, NewLineFadesInOverFourteenTicks) {
  ChatWindow w;
  w.connect();
  w.join(pub(1033), 0);
  w.delegate->chat().stop_text_fades();  // "Joined General." fades too
  w.message(0, member(7, "Ann"), "fading in");
  // The test takes the fade's steps itself: on a loaded machine the fade's
  // own 25 ms timer would otherwise take one while the window settles.
  w.chat_area().text_fade_timer()->stop();
  desktop_test::settle();
  ASSERT_EQ(w.chat_area().text_fades().size(), 1u);
  EXPECT_EQ(w.chat_area().text_fades()[0].step, 0);
  const auto runs = w.chat_area().text_fades()[0].runs;
  ASSERT_FALSE(runs.empty());
  EXPECT_GE(runs.back().start + runs.back().length, w.chat_area().transcript->length() - 1) << "the newest line";

  // Drawn invisible at step 0, whole after the last step.
  const QTextBlock block = w.chat_area().transcript->document()->lastBlock().previous();
  const QRect area = block.layout()->boundingRect().translated(block.layout()->position()).toAlignedRect();
  const auto bright = [&] {
    const QImage image = w.chat_area().transcript->grab(area).toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += QColor(image.pixel(x, y)).lightness() > 140;
    return n;
  };
  EXPECT_EQ(bright(), 0);
  for (int i = 0; i < 13; ++i) w.delegate->chat().advance_text_fades();
  ASSERT_EQ(w.chat_area().text_fades().size(), 1u);
  EXPECT_EQ(w.chat_area().text_fades()[0].step, 13);
  w.delegate->chat().advance_text_fades();
  EXPECT_TRUE(w.chat_area().text_fades().empty()) << "fully drawn after 14 ticks";
  EXPECT_GT(bright(), 20);
  // A render without fade stops running fades.
  w.message(0, member(7, "Ann"), "again");
  ASSERT_EQ(w.chat_area().text_fades().size(), 1u);
  w.delegate->chat().render_transcript(false);
  EXPECT_TRUE(w.chat_area().text_fades().empty());
}

}  // namespace
