#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace app::desktop {

// What the event pump needs after a tick: the next tick one interval after
// this one, a tick at a given time, or none until something wakes it.
struct PumpNeed {
  bool again = false;
  std::optional<std::chrono::steady_clock::time_point> at;
};

// The timer of the event pump. It ticks at most once an interval (0.05 s)
// while there is work: a tick asks `need` what comes next, and when nothing
// does the pump sleeps until `wake` (the event queue, the media flag and
// the window's input call it) instead of waking twenty times a second for
// nothing. A wake right after a long sleep ticks at once; one sooner than an
// interval after the last tick waits for the rest of it. Main thread.
class PumpTimer : public QObject {
 public:
  static constexpr std::chrono::milliseconds kInterval{50};

  PumpTimer(QObject* parent, std::function<void()> tick, std::function<PumpNeed()> need);
  ~PumpTimer() override;

  // Ticks one interval from now, and from then on as needed.
  void start();
  // No tick any more, woken or not, until start().
  void stop();
  // A tick soon: at once when the last one is an interval ago, else when
  // it will be. Nothing while stopped.
  void wake();

  bool running() const { return running_; }
  // Whether a tick is coming (an interval's, a wake's or a deadline's).
  bool due() const { return timer_.isActive(); }
  int interval() const { return int(kInterval.count()); }
  // Ticks so far.
  long ticks() const { return ticks_; }

  // A function that wakes this pump from any thread, and does nothing once
  // the pump is gone.
  std::function<void()> waker() const;

 private:
  struct Link;
  void fire();
  void tick_in(std::chrono::milliseconds delay);

  std::function<void()> tick_;
  std::function<PumpNeed()> need_;
  QTimer timer_;
  QElapsedTimer last_tick_;
  bool running_ = false;
  // Sleeping, or waiting for a deadline: a wake may bring the tick sooner.
  bool asleep_ = false;
  long ticks_ = 0;
  std::shared_ptr<Link> link_;
};

}  // namespace app::desktop
