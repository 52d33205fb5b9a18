// The launched window on a real X server with the pointer resting on it:
// lines arrive and member lists are flushed without the window asking the
// display server where the pointer is (each such question is a round trip).
// With lines arriving for the tabs behind the shown one, the tab bar takes
// the clicks the server delivers and shows its tooltips. Runs under its own
// virtual display (xvfb-run), with Qt's X platform.
#include <gtest/gtest.h>

#include <QCursor>
#include <QPointer>
#include <QToolTip>
#include <QWindow>
#include <QtTest/QTest>

#include "chat_window.hpp"
#include "x_pointer_button.hpp"
#include "x_pointer_queries.hpp"

namespace {

using namespace app::desktop;
using namespace chat_samples;
using namespace chat_window_test;

constexpr int kLong = 3000;  // 30 s of 10 ms turns

std::vector<chat::ChatUser> people(std::uint32_t from, std::uint32_t to) {
  std::vector<chat::ChatUser> out;
  for (std::uint32_t id = from; id < to; ++id) out.push_back(member(id, "M" + std::to_string(1000 + id) + "#1"));
  return out;
}

// Counts the pointer's moves over a window, and its button's presses and
// releases, as the platform delivers them.
struct Moves : QObject {
  int seen = 0;
  int presses = 0;
  int releases = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    seen += e->type() == QEvent::MouseMove || e->type() == QEvent::Enter;
    presses += e->type() == QEvent::MouseButtonPress;
    releases += e->type() == QEvent::MouseButtonRelease;
    return false;
  }
};

struct RestingPointer : ChatWindow {
  Moves moves;

  RestingPointer() {
    QCursor::setPos(QPoint(-5000, -5000));
    window()->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window()));
    update_event(R"({"kind":"not_found"})");
    connect();
    join(pub(1033), 0, people(2, 30));
    EXPECT_TRUE(flushed());
    for (int i = 0; i < 60; ++i) message(0, member(7, "Ann"), "line " + std::to_string(i));
    desktop_test::settle();
  }
  ~RestingPointer() { QCursor::setPos(QPoint(-5000, -5000)); }

  // Lets the flush timer fire until nothing waits.
  bool flushed() {
    return desktop_test::spin_until([&] { return !model().roster_updates().waiting(); }, kLong);
  }
  // The pointer moves onto the transcript, right of its short lines, and
  // rests there once the window has seen it come.
  void rest_on_transcript() {
    QWidget* scroll = chat_area().chat_scroll_view.get();
    window()->windowHandle()->installEventFilter(&moves);
    QCursor::setPos(scroll->mapToGlobal(QPoint(scroll->width() - 60, scroll->height() / 2)));
    ASSERT_TRUE(desktop_test::spin_until([&] { return moves.seen > 0; }, kLong)) << "the window saw no pointer";
    delegate->pump().tick();
    desktop_test::settle();
  }
};

TEST(XPointer, LinesAndARosterFlushAskNothingWhileThePointerRests) {
  RestingPointer w;
  w.rest_on_transcript();
  desktop_test::XPointerQueries queries(std::uint32_t(w.window()->winId()));
  ASSERT_TRUE(queries.watching()) << "the display has no RECORD extension";
  ASSERT_EQ(queries.take(), 0) << "the window asks while nothing happens";

  // The count sees what it should: a view shown under the pointer's window
  // makes Qt ask where the pointer is.
  auto* probe = new app::platform::View({4, 4, 10, 10});
  probe->set_hidden(true);
  w.content()->add_subview(probe);
  probe->set_hidden(false);
  desktop_test::settle();
  ASSERT_GE(queries.take(), 1) << "a shown view was not counted";
  probe->remove_from_superview();
  delete probe;
  ASSERT_EQ(queries.take(), 0);

  // One tick of fifty lines, drawn.
  for (int i = 0; i < 50; ++i)
    (void)w.network.events.send(
        ClientEvent::Chat{ChatEvent::Message{"more " + std::to_string(i), member(7, "Ann"), 0}});
  w.delegate->pump().tick();
  desktop_test::settle();
  EXPECT_EQ(queries.take(), 0) << "a tick of lines";

  // Members come and go: the flush removes and inserts rows in view and
  // redraws the rows it keeps.
  std::vector<chat::ChatUser> next = people(2, 30);
  next.erase(next.begin() + 3);
  next.erase(next.begin() + 6);
  const std::vector<chat::ChatUser> joined = people(100, 103);
  next.insert(next.begin() + 1, joined.begin(), joined.end());
  w.chat(ChatEvent::Roster{next, true, 0});
  ASSERT_TRUE(w.flushed());
  desktop_test::settle();
  EXPECT_EQ(w.tab_with(0)->members, next);
  EXPECT_EQ(queries.take(), 0) << "a roster flush";

  // Both at once, as a busy channel brings them.
  for (std::uint32_t round = 0; round < 3; ++round) {
    const chat::ChatUser late = member(200 + round, "Late" + std::to_string(round));
    w.chat(ChatEvent::MemberJoined{late, 0});
    w.chat(ChatEvent::MemberLeft{next[2 + round], 0});
    next.erase(next.begin() + 2 + round);
    next.insert(next.begin() + 4, late);
    w.chat(ChatEvent::Roster{next, true, 0});
    w.message(0, member(7, "Ann"), "round " + std::to_string(round));
    ASSERT_TRUE(w.flushed());
    desktop_test::settle();
  }
  EXPECT_EQ(queries.take(), 0) << "joins, leaves and lines";
}

// Four joined tabs with General shown, the other three behind it.
desktop_test::LaunchOptions four_channels() {
  desktop_test::LaunchOptions o;
  o.stored = [](Defaults& d) { d.set_string("openChannels", "public:1033\npublic:1030\npublic:1031\npublic:1032"); };
  return o;
}

struct BusyTabs : ChatWindow {
  Moves moves;
  int said = 0;

  BusyTabs() : ChatWindow(four_channels()) {
    QCursor::setPos(QPoint(-5000, -5000));
    window()->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window()));
    window()->windowHandle()->installEventFilter(&moves);
    update_event(R"({"kind":"not_found"})");
    connect();
    const std::uint16_t channels[] = {1033, 1030, 1031, 1032};
    for (std::uint8_t slot = 0; slot < 4; ++slot) join(pub(channels[slot]), slot, people(2, 12));
    desktop_test::settle();
  }
  ~BusyTabs() { QCursor::setPos(QPoint(-5000, -5000)); }

  // One turn of the pump with a line for every tab not shown, as channels
  // in the background talk (each tab's slot is its place on the bar).
  void lines_behind() {
    for (std::uint8_t slot = 0; slot < 4; ++slot)
      if (slot != model().current_tab())
        (void)network.events.send(
            ClientEvent::Chat{ChatEvent::Message{"busy " + std::to_string(++said), member(7, "Ann"), slot}});
    delegate->pump().tick();
  }
  // The pointer onto the middle of `view`, resting there once the window
  // has seen it come.
  void rest_on(QWidget* view) {
    const int before = moves.seen;
    QCursor::setPos(view->mapToGlobal(view->rect().center()));
    ASSERT_TRUE(desktop_test::spin_until([&] { return moves.seen > before; }, kLong)) << "the window saw no pointer";
    desktop_test::settle();
  }
  // A click on `view` through the server whose press and release a few
  // turns of lines behind part.
  void click_between_lines(QWidget* view) {
    rest_on(view);
    const int pressed = moves.presses;
    ASSERT_TRUE(desktop_test::x_pointer_button(true)) << "the display has no test extension";
    ASSERT_TRUE(desktop_test::spin_until([&] { return moves.presses > pressed; }, kLong)) << "no press came";
    for (int turn = 0; turn < 5; ++turn) {
      lines_behind();
      desktop_test::settle();
    }
    const int released = moves.releases;
    ASSERT_TRUE(desktop_test::x_pointer_button(false));
    ASSERT_TRUE(desktop_test::spin_until([&] { return moves.releases > released; }, kLong)) << "no release came";
    desktop_test::settle();
  }
  PointerButton* close_button(int tab) {
    for (PointerButton* b : bar_buttons(QStringLiteral("\u00D7")))
      if (b->tag() == tab) return b;
    return nullptr;
  }
};

// A line for a tab behind changes its title or nothing: the bar's views
// stay, and none is shown anew under the resting pointer.
TEST(XPointer, LinesForTabsBehindRebuildNoTabAndAskNothing) {
  BusyTabs w;
  w.rest_on(w.tab_buttons().at(2));
  desktop_test::XPointerQueries queries(std::uint32_t(w.window()->winId()));
  ASSERT_TRUE(queries.watching()) << "the display has no RECORD extension";
  ASSERT_EQ(queries.take(), 0) << "the window asks while nothing happens";
  std::vector<QPointer<app::platform::View>> views;
  for (const QPointer<app::platform::View>& v : w.chat_area().tab_bar_views()) views.emplace_back(v);

  for (int turn = 0; turn < 20; ++turn) {
    w.lines_behind();
    desktop_test::settle();
  }
  EXPECT_EQ(queries.take(), 0) << "lines for the tabs behind";
  for (std::size_t i = 0; i < views.size(); ++i) {
    ASSERT_FALSE(views[i].isNull()) << "view " << i << " of the bar was made anew";
    EXPECT_EQ(views[i].data(), w.chat_area().tab_bar_views().at(i).data());
  }
  const auto tabs = w.tab_buttons();
  for (std::size_t i = 1; i < tabs.size(); ++i) {
    EXPECT_TRUE(w.model().tabs()->at(i).unread);
    EXPECT_TRUE(tabs[i]->title().endsWith(QStringLiteral("  \u2022"))) << tabs[i]->title().toStdString();
  }
}

// While the tabs behind take lines, a tab's "×" shows its tooltip, and
// clicks on a tab and on "+" whose press and release lines part each do
// what they should.
TEST(XPointer, TheTabBarTakesClicksAndShowsTooltipsWhileTabsBehindTakeLines) {
  BusyTabs w;
  PointerButton* close = w.close_button(2);
  ASSERT_NE(close, nullptr);
  w.rest_on(close);
  EXPECT_TRUE(desktop_test::spin_until(
      [&] {
        w.lines_behind();
        return QToolTip::isVisible() && QToolTip::text() == QStringLiteral("Leave channel");
      },
      kLong))
      << "no tooltip on the resting pointer";

  for (const int tab : {3, 1}) {
    w.click_between_lines(w.tab_buttons().at(std::size_t(tab)));
    EXPECT_EQ(w.model().current_tab(), std::size_t(tab)) << "the click on tab " << tab << " was lost";
  }
  // The tab left behind turns unread, which widens it and moves "+": the
  // click comes once it carries its mark.
  w.lines_behind();
  desktop_test::settle();
  w.click_between_lines(w.join_button());
  EXPECT_TRUE(desktop_test::spin_until([&] { return w.open(OverlayKind::Join); }, kLong))
      << "the click on \"+\" was lost";
}

}  // namespace
