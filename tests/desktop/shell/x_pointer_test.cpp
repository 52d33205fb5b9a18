// The launched window on a real X server with the pointer resting on it:
// lines arrive and member lists are flushed without the window asking the
// display server where the pointer is (each such question is a round trip).
// Runs under its own virtual display (xvfb-run), with Qt's X platform.
#include <gtest/gtest.h>

#include <QCursor>
#include <QWindow>
#include <QtTest/QTest>

#include "chat_window.hpp"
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

// Counts the pointer's moves over a window as the platform delivers them.
struct Moves : QObject {
  int seen = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    seen += e->type() == QEvent::MouseMove || e->type() == QEvent::Enter;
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
    delegate->poll_client();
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
  w.delegate->poll_client();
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

}  // namespace
