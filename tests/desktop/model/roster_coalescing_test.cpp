/*
 * Checks how long a burst of roster lists may be held back before it is flushed. The table test
 * gives coalescing_step plain numbers; the other two feed RosterCoalescing time points built from
 * one start, so no test sleeps. store() returns the interval to arm the timer with, and take()
 * hands over the waiting lists and ends the burst.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "app/desktop/model/roster_coalescing.hpp"
#include "chat_samples.hpp"

namespace {

using namespace app::desktop;
using namespace chat_samples;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(RosterCoalescing, DelaySeriesAndBound) {
  struct Case {
    bool was_pending;
    double previous;
    std::optional<double> elapsed;
    double delay, interval;
  };
  // Each delay is the one before times 1.55, up to 0.24: 0.045 gives 0.06975. The interval is that
  // delay cut to what is left of 0.38 s, so 0.3 elapsed leaves 0.08, and it does not fall under
  // 0.001.
  const Case cases[] = {
      {false, 0.24, 0.0, 0.045, 0.045},  // the first change of a burst
      {true, 0.045, 0.002, 0.06975, 0.06975},
      {true, 0.06975, 0.004, 0.1081125, 0.1081125},
      {true, 0.1081125, 0.006, 0.167574375, 0.167574375},
      {true, 0.167574375, 0.008, 0.24, 0.24},  // capped
      {true, 0.24, 0.01, 0.24, 0.24},
      {true, 0.24, 0.3, 0.24, 0.08},           // 0.38 s after the first change at most
      {true, 0.24, 0.5, 0.24, 0.001},          // overdue
      {true, 0.24, std::nullopt, 0.24, 0.24},  // no elapsed time: the whole bound
      {true, 0.24, -0.1, 0.24, 0.24},
  };
  for (const Case& c : cases) {
    const CoalescingStep step = coalescing_step(c.was_pending, c.previous, c.elapsed);
    EXPECT_DOUBLE_EQ(step.delay, c.delay) << c.previous;
    EXPECT_DOUBLE_EQ(step.interval, c.interval) << c.previous << " " << c.elapsed.value_or(-1);
  }
}

TEST(RosterCoalescing, KeepsTheNewestListPerChannel) {
  RosterCoalescing r;
  const Clock::time_point t0 = Clock::now();
  std::vector<double> intervals;
  // n is both the length of the list and its offset in milliseconds, so the size found after
  // take() tells which of the three lists was kept.
  for (std::uint32_t n = 1; n <= 3; ++n)
    intervals.push_back(r.store({std::vector<chat::ChatUser>(n, member(n, "m")), n == 3, 2}, t0 + milliseconds(n)));
  intervals.push_back(r.store({{member(9, "zero")}, false, 0}, t0 + milliseconds(4)));
  EXPECT_DOUBLE_EQ(intervals[0], 0.045);
  EXPECT_DOUBLE_EQ(intervals[1], 0.06975);
  EXPECT_DOUBLE_EQ(intervals[2], 0.1081125);
  EXPECT_DOUBLE_EQ(intervals[3], 0.167574375);
  EXPECT_TRUE(r.waiting());

  const auto taken = r.take();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken.begin()->first, 0) << "flushed in ascending channel index";
  EXPECT_EQ(taken.at(2).members.size(), 3u) << "only the third list of channel 2";
  EXPECT_TRUE(taken.at(2).complete);
  EXPECT_FALSE(r.waiting());
  EXPECT_DOUBLE_EQ(r.delay(), 0.045);
  // The next burst starts from the beginning.
  EXPECT_DOUBLE_EQ(r.store({{}, true, 1}, t0 + std::chrono::seconds(1)), 0.045);
}

TEST(RosterCoalescing, SteadyStreamIsFlushedWithinTheBound) {
  // One list every 30 ms: the timer is re-armed each time, never to end
  // later than 0.38 s after the first list.
  RosterCoalescing r;
  const Clock::time_point t0 = Clock::now();
  // At i = 12 the elapsed 0.36 leaves 0.02; from i = 13, at 0.39, the bound has passed and the
  // shortest interval comes back. Nothing is taken in between, so all twenty lists are one burst.
  for (int i = 0; i < 20; ++i) {
    const double elapsed = 0.03 * i;
    const double interval = r.store({{}, true, 1}, t0 + milliseconds(30 * i));
    if (elapsed < 0.38)
      EXPECT_LE(elapsed + interval, 0.38 + 1e-9) << i;
    else
      EXPECT_DOUBLE_EQ(interval, 0.001) << i;
  }
}

}  // namespace
