// When the event pump ticks: at most once an interval while there is work,
// and not at all while nothing arrives and nothing moves, until the event
// channel, a media download, the pointer or a join's deadline wakes it.
#include <gtest/gtest.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QtTest/QTest>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "app/desktop/shell/pump_timer.hpp"
#include "app/desktop/roster/roster_table.hpp"
#include "chat_window.hpp"

namespace {

using namespace app::desktop;
using namespace chat_samples;
using namespace chat_window_test;
using Clock = std::chrono::steady_clock;

constexpr int kLong = 3000;  // 30 s of 10 ms turns

// Lets the event loop run for a while, as an idle window's does.
void run_for(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A pump whose ticks are recorded and whose need the test sets.
struct Pump {
  std::vector<Clock::time_point> ticks;
  PumpNeed need;
  std::unique_ptr<PumpTimer> timer = std::make_unique<PumpTimer>(
      nullptr, [this] { ticks.push_back(Clock::now()); }, [this] { return need; });
};

TEST(PumpTimer, SleepsUntilWokenAndAWakeFromAnotherThreadTicks) {
  desktop_test::app();
  Pump p;
  p.timer->start();
  ASSERT_TRUE(desktop_test::spin_until([&] { return p.ticks.size() == 1; }, kLong));
  EXPECT_FALSE(p.timer->due()) << "nothing needed: asleep";
  run_for(300);
  EXPECT_EQ(p.ticks.size(), 1u);

  std::thread(p.timer->waker()).join();
  ASSERT_TRUE(desktop_test::spin_until([&] { return p.ticks.size() == 2; }, kLong));
  run_for(200);
  EXPECT_EQ(p.ticks.size(), 2u) << "one wake, one tick";
}

TEST(PumpTimer, WhileWorkGoesOnTicksNoSoonerThanAnIntervalApart) {
  desktop_test::app();
  Pump p;
  p.need.again = true;
  p.timer->start();
  // Wakes in between change nothing while it ticks anyway.
  QTimer waker;
  QObject::connect(&waker, &QTimer::timeout, [&] { p.timer->wake(); });
  waker.start(3);
  ASSERT_TRUE(desktop_test::spin_until([&] { return p.ticks.size() >= 6; }, kLong));
  p.need.again = false;
  for (std::size_t i = 1; i < p.ticks.size(); ++i)
    EXPECT_GE(p.ticks[i] - p.ticks[i - 1], std::chrono::milliseconds(45)) << "between ticks " << i - 1 << " and " << i;

  // Asleep now; a wake right after a tick waits for the rest of the interval.
  ASSERT_TRUE(desktop_test::spin_until([&] { return !p.timer->due(); }, kLong));
  waker.stop();
  const std::size_t before = p.ticks.size();
  p.timer->wake();
  ASSERT_TRUE(desktop_test::spin_until([&] { return p.ticks.size() > before; }, kLong));
  EXPECT_GE(p.ticks.back() - p.ticks[before - 1], std::chrono::milliseconds(45));
}

TEST(PumpTimer, ADeadlineTicksWithoutAWake) {
  desktop_test::app();
  Pump p;
  p.need.at = Clock::now() + std::chrono::milliseconds(300);
  const auto deadline = *p.need.at;
  p.timer->start();
  ASSERT_TRUE(desktop_test::spin_until([&] { return p.ticks.size() == 1; }, kLong));
  p.need.at.reset();
  ASSERT_TRUE(desktop_test::spin_until([&] { return p.ticks.size() == 2; }, kLong));
  // A coarse timer may fire up to 5 % of its delay early, which costs one
  // more tick at most; what matters is that the deadline ticks at all, and
  // not an interval after the first tick.
  EXPECT_GE(p.ticks[1], deadline - std::chrono::milliseconds(20));
  run_for(200);
  EXPECT_EQ(p.ticks.size(), 2u);
}

TEST(PumpTimer, AStoppedPumpStaysStoppedAndItsWakerOutlivesIt) {
  desktop_test::app();
  Pump p;
  p.need.again = true;
  p.timer->start();
  ASSERT_TRUE(desktop_test::spin_until([&] { return p.ticks.size() == 1; }, kLong));
  p.timer->stop();
  p.timer->wake();
  run_for(200);
  EXPECT_EQ(p.ticks.size(), 1u);

  const std::function<void()> waker = p.timer->waker();
  p.timer.reset();
  std::thread(waker).join();
  run_for(50);
}

// In session in General, whose join is answered: no join waits to expire.
struct IdleWindow : ChatWindow {
  explicit IdleWindow(std::vector<chat::ChatUser> members = {member(7, "Ann#22"), member(8, "Bob#5")}) {
    QCursor::setPos(QPoint(-5000, -5000));
    window()->show();
    connect();
    join(pub(1033), 0, std::move(members));
    desktop_test::spin_until([&] { return !delegate->model().roster_updates().waiting(); }, kLong);
  }
  ~IdleWindow() { QCursor::setPos(QPoint(-5000, -5000)); }
  PumpTimer& pump() { return *state().poll_timer.get(); }
  bool asleep() {
    return desktop_test::spin_until([&] { return !pump().due(); }, kLong);
  }
};

TEST(IdlePump, AWindowInSessionSleepsUntilTheNetworkThreadSendsSomething) {
  IdleWindow w;
  ASSERT_TRUE(w.asleep());
  const long ticks = w.pump().ticks();
  run_for(400);
  EXPECT_EQ(w.pump().ticks(), ticks) << "no tick while nothing arrives and nothing moves";

  std::thread([&] {
    (void)w.network.events.send(ClientEvent::Chat{ChatEvent::Message{"woken", member(7, "Ann#22"), 0}});
  }).join();
  ASSERT_TRUE(desktop_test::spin_until([&] { return w.transcript_text().find("woken") != std::string::npos; }, kLong));
  ASSERT_TRUE(w.asleep());
}

TEST(IdlePump, AFinishedMediaDownloadWakesTheSleepingPump) {
  IdleWindow w;
  ASSERT_TRUE(w.asleep());
  const long ticks = w.pump().ticks();
  std::thread([&] {
    media::store_media_entry(*w.state().media.cache, *w.state().media.flag, "http://x/y.png", media::Failed{});
  }).join();
  ASSERT_TRUE(desktop_test::spin_until([&] { return w.pump().ticks() > ticks; }, kLong));
  EXPECT_FALSE(media::take_media_flag(*w.state().media.flag)) << "the tick took it";
  EXPECT_TRUE(w.asleep());
}

// The pointer moving onto a roster row wakes the sleeping pump, which shows
// the member's card after the rest; while the card is up the pump follows
// its row, and once the pointer leaves the window it sleeps again.
TEST(IdlePump, ThePointerWakesThePumpForTheMemberCard) {
  IdleWindow w;
  ASSERT_TRUE(w.asleep());
  RosterTable& table = *w.roster().roster.get();
  QCursor::setPos(table.mapToGlobal(QPoint(40, 20)));
  ASSERT_TRUE(desktop_test::spin_until([&] { return !w.roster().tooltip_view().isNull(); }, kLong));
  EXPECT_EQ(w.roster().hovered_member(), 7u);
  EXPECT_TRUE(w.pump().due()) << "a card up keeps the pump going";

  QCursor::setPos(QPoint(-5000, -5000));
  ASSERT_TRUE(desktop_test::spin_until([&] { return w.roster().tooltip_view().isNull(); }, kLong));
  EXPECT_FALSE(w.roster().pointer_over_roster());
  EXPECT_TRUE(w.asleep());
}

// Under an open panel the pointer moving wakes the pump once, and the pump
// sleeps again: nothing beneath the panel is hit-tested, so nothing is left
// for a tick to do. Closed again, the pointer over a row brings its card.
TEST(IdlePump, UnderAnOpenPanelThePointerLeavesThePumpAsleep) {
  IdleWindow w;
  w.delegate->settings().request_settings();
  ASSERT_TRUE(desktop_test::spin_until([&] { return w.open(OverlayKind::Settings); }, kLong));
  ASSERT_TRUE(w.asleep());
  RosterTable& table = *w.roster().roster.get();
  const long before = w.pump().ticks();
  QCursor::setPos(table.mapToGlobal(QPoint(40, 20)));
  QCursor::setPos(table.mapToGlobal(QPoint(41, 20)));
  ASSERT_TRUE(desktop_test::spin_until([&] { return w.pump().ticks() > before; }, kLong)) << "the move woke it";
  EXPECT_TRUE(w.asleep()) << "and it sleeps again under the panel";
  const long after = w.pump().ticks();
  run_for(300);
  EXPECT_EQ(w.pump().ticks(), after);
  EXPECT_TRUE(w.roster().tooltip_view().isNull());

  w.delegate->settings().close_settings();
  ASSERT_TRUE(desktop_test::spin_until([&] { return !w.delegate->overlays().any_visible(); }, kLong));
  ASSERT_TRUE(desktop_test::spin_until([&] { return !w.roster().tooltip_view().isNull(); }, kLong))
      << "the pointer rests on Ann's row";
  EXPECT_EQ(w.roster().hovered_member(), 7u);
}

TEST(IdlePump, AWaitingJoinWakesThePumpAtItsExpiry) {
  IdleWindow w;
  ASSERT_TRUE(w.asleep());
  const auto asked = Clock::now();
  w.delegate->model().edit_pending_joins().push_back({pub(1040), asked});
  w.delegate->model().edit_pending_joins().push_back({pub(1041), asked - std::chrono::seconds(3)});
  const PumpNeed need = w.delegate->pump().need();
  EXPECT_FALSE(need.again);
  EXPECT_EQ(need.at, asked - std::chrono::seconds(3) + kJoinAnswerLimit) << "the earliest expiry";
}

}  // namespace
