// Receive times: "h:mm a" in the user's zone, the zone read once and again
// a minute later at most, never once a line. This program stands in for the
// C library's tzset (the call that asks the file system for the zone) and
// counts every call made in it, Qt's own included, before passing it on.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QDateTime>
#include <QLocale>

#include <atomic>
#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop/model/receive_time.hpp"
#include "chat_window.hpp"

namespace {

std::atomic<long> tzset_calls{0};

}  // namespace

extern "C" void tzset() noexcept {
  ++tzset_calls;
  static const auto real = reinterpret_cast<void (*)()>(::dlsym(RTLD_NEXT, "tzset"));
  real();
}

namespace {

using namespace std::chrono_literals;
using app::desktop::TimeFormatter;
using app::desktop::TimeSources;
using Wall = std::chrono::system_clock;
using Steady = std::chrono::steady_clock;

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// TZ set for one test and put back after it; the zone is read by whoever
// reads it next.
class ZoneVariable {
 public:
  explicit ZoneVariable(const char* value) {
    if (const char* was = ::getenv("TZ")) before_ = was;
    ::setenv("TZ", value, 1);
  }
  ~ZoneVariable() {
    if (before_)
      ::setenv("TZ", before_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  void set(const char* value) { ::setenv("TZ", value, 1); }

 private:
  std::optional<std::string> before_;
};

// A wall clock and a steady clock that move only when told.
struct Clocks {
  Wall::time_point wall;
  Steady::time_point steady{};
  TimeSources sources() {
    return {.wall = [this] { return wall; }, .steady = [this] { return steady; }, .read_zone = {}};
  }
};

Wall::time_point utc(int hour, int minute, int second = 0) {
  // 2026-07-01 00:00:00 UTC: summer where the zone keeps one.
  return Wall::from_time_t(1782864000) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
         std::chrono::seconds(second);
}

// The stamp reads as Qt's own local time of the same instant did, in zones
// with and without summer time, on both sides of noon and midnight.
TEST(ReceiveTime, ReadsAsQtsLocalTimeOfTheSameInstant) {
  struct Case {
    const char* zone;
    Wall::time_point at;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"UTC0", utc(13, 5, 59), "1:05 PM"},
      {"UTC0", utc(0, 0), "12:00 AM"},
      {"UTC0", utc(12, 0), "12:00 PM"},
      {"UTC0", utc(9, 5), "9:05 AM"},
      {"UTC0", utc(23, 59, 59), "11:59 PM"},
      {"EST5EDT,M3.2.0,M11.1.0", utc(13, 5), "9:05 AM"},              // summer: UTC-4
      {"EST5EDT,M3.2.0,M11.1.0", utc(13, 5) + 24h * 150, "8:05 AM"},  // November 28: UTC-5
      {"CET-1CEST,M3.5.0,M10.5.0/3", utc(23, 30), "1:30 AM"},         // the next day
      {"<+0530>-5:30", utc(6, 40), "12:10 PM"},
  };
  for (const Case& c : cases) {
    ZoneVariable zone(c.zone);
    Clocks clocks{.wall = c.at};
    const TimeFormatter formatter(kEnglish, clocks.sources());
    const qint64 seconds = Wall::to_time_t(c.at);
    const QString qt = kEnglish.toString(QDateTime::fromSecsSinceEpoch(seconds).time(), QStringLiteral("h:mm AP"));
    EXPECT_EQ(formatter.now(), c.text) << c.zone;
    EXPECT_EQ(formatter.now(), qt.toStdString()) << c.zone;
  }
}

// Stamps within a minute of the last read use the zone as it was read;
// the first stamp after a minute reads it again and shows a new zone.
TEST(ReceiveTime, TheZoneIsReadOnceAndAgainAfterAMinute) {
  ZoneVariable zone("UTC0");
  Clocks clocks{.wall = utc(13, 5, 20)};
  const TimeFormatter formatter(kEnglish, clocks.sources());
  EXPECT_EQ(formatter.zone_reads(), 0u) << "nothing read before the first stamp";
  const long calls = tzset_calls;
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(formatter.now(), "1:05 PM");
  EXPECT_EQ(formatter.zone_reads(), 1u);
  EXPECT_EQ(tzset_calls - calls, 1);

  zone.set("EST5");  // the system's zone changes
  clocks.steady += TimeFormatter::kZoneRecheck - 1s;
  clocks.wall += 30s;
  EXPECT_EQ(formatter.now(), "1:05 PM") << "the zone as last read";
  EXPECT_EQ(formatter.zone_reads(), 1u);

  clocks.steady += 1s;
  EXPECT_EQ(formatter.now(), "8:05 AM");
  EXPECT_EQ(formatter.zone_reads(), 2u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(formatter.now(), "8:05 AM");
  clocks.wall += 1min;
  EXPECT_EQ(formatter.now(), "8:06 AM") << "the next minute, the same zone";
  EXPECT_EQ(formatter.zone_reads(), 2u);
  EXPECT_EQ(tzset_calls - calls, 2);
}

// A busy minute of the launched window: lines of every kind that is
// stamped, taken by the event pump and drawn, cost the whole program no
// look at the zone; each line has the stamp of its minute.
TEST(ReceiveTime, TheWindowStampsABusyMinuteWithoutReadingTheZone) {
  using namespace chat_window_test;
  using chat_samples::member;
  Clocks clocks{.wall = Wall::now()};
  ChatWindow w;
  w.connect();
  w.join(chat_samples::pub(1033), 0, {member(7, "Ann#22"), member(8, "Bob#5")});
  w.state().time_formatter = TimeFormatter(QLocale(), clocks.sources());
  w.message(0, member(7, "Ann#22"), "the first line reads the zone");
  const std::string stamp = w.state().time_formatter.now();
  ASSERT_EQ(w.state().time_formatter.zone_reads(), 1u);

  const long calls = tzset_calls;
  constexpr int kTicks = 20;
  for (int tick = 0; tick < kTicks; ++tick) {
    for (int i = 0; i < 48; ++i)
      (void)w.network.events.send(
          ClientEvent::Chat{ChatEvent::Message{"line " + std::to_string(i), member(7, "Ann#22"), 0}});
    (void)w.network.events.send(ClientEvent::Chat{ChatEvent::MemberJoined{member(9, "Cy#3"), 0}});
    (void)w.network.events.send(ClientEvent::Chat{ChatEvent::MemberLeft{member(9, "Cy#3"), 0}});
    w.delegate->pump().tick();
    desktop_test::settle();
  }
  EXPECT_EQ(tzset_calls - calls, 0) << "the zone asked for during " << kTicks * 50 << " lines";
  EXPECT_EQ(w.state().time_formatter.zone_reads(), 1u);
  const auto& lines = w.tab_with(0)->transcript;
  ASSERT_GE(lines.size(), 1000u);
  for (std::size_t i = lines.size() - 1000; i < lines.size(); ++i) ASSERT_EQ(lines[i].time, stamp) << "line " << i;
}

}  // namespace
