#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "chat/chat_event.hpp"
#include "chat/chat_user.hpp"

// Roster lists arrive after every membership record of a busy channel. The
// window keeps only the newest list per channel and applies them together
// after a delay that grows while lists keep coming, bounded so the roster
// never lags much behind the first change. Main thread only.
namespace app::desktop {

// The newest member list of one channel, not yet shown.
struct PendingRoster {
  std::vector<chat::ChatUser> members;
  bool complete = false;
  std::uint8_t index = 0;
};

// The next flush delay and the interval to arm the timer with.
struct CoalescingStep {
  double delay = 0;     // kept for the next list
  double interval = 0;  // what the flush timer waits
};

// The delay grows by 1.55 from 0.045 s up to 0.24 s while lists keep coming,
// and the flush never waits past 0.38 s after the first change (0.001 s once
// that moment has passed). `elapsed` is the time since the first change, or
// none when it cannot be taken.
// Example: a burst gives intervals 0.045, 0.06975, 0.1081125, 0.167574375,
// 0.24, …; with 0.3 s elapsed the interval is at most 0.08.
CoalescingStep coalescing_step(bool was_pending, double previous_delay, std::optional<double> elapsed);

class RosterCoalescing {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr double kFirstDelay = 0.045;

  // Keeps the event's list as the newest of its channel, replacing one that
  // waited, and returns the interval to (re)arm the flush timer with.
  double store(chat::ChatEvent::Roster roster, Clock::time_point now);

  // The lists waiting, by channel index, leaving none and the delay reset:
  // the flush takes them.
  std::map<std::uint8_t, PendingRoster> take();
  // Forgets what waits, as a new sign-in does.
  void reset() { (void)take(); }

  bool waiting() const { return first_change_.has_value(); }
  double delay() const { return delay_; }
  const std::map<std::uint8_t, PendingRoster>& pending() const { return pending_; }

 private:
  std::map<std::uint8_t, PendingRoster> pending_;
  double delay_ = kFirstDelay;
  std::optional<Clock::time_point> first_change_;
};

}  // namespace app::desktop
