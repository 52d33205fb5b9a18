#include "app/desktop/shell/pump_timer.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

namespace app::desktop {

// What a waker holds: the pump while it lives. The lock keeps the pump from
// going away while another thread posts to it.
struct PumpTimer::Link {
  std::mutex mutex;
  PumpTimer* pump = nullptr;
};

PumpTimer::PumpTimer(QObject* parent, std::function<void()> tick, std::function<PumpNeed()> need)
    : QObject(parent), tick_(std::move(tick)), need_(std::move(need)), link_(std::make_shared<Link>()) {
  link_->pump = this;
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { fire(); });
}

PumpTimer::~PumpTimer() {
  std::lock_guard lock(link_->mutex);
  link_->pump = nullptr;
}

std::function<void()> PumpTimer::waker() const {
  return [link = link_] {
    std::lock_guard lock(link->mutex);
    if (PumpTimer* pump = link->pump)
      QMetaObject::invokeMethod(
          pump, [pump] { pump->wake(); }, Qt::QueuedConnection);
  };
}

void PumpTimer::start() {
  running_ = true;
  asleep_ = false;
  last_tick_.start();
  timer_.start(kInterval);
}

void PumpTimer::stop() {
  running_ = false;
  asleep_ = false;
  timer_.stop();
}

void PumpTimer::wake() {
  if (!running_ || !asleep_) return;
  asleep_ = false;
  const auto since = std::chrono::milliseconds(last_tick_.isValid() ? last_tick_.elapsed() : kInterval.count());
  tick_in(std::max(kInterval - since, std::chrono::milliseconds(0)));
}

void PumpTimer::tick_in(std::chrono::milliseconds delay) { timer_.start(delay); }

void PumpTimer::fire() {
  if (!running_) return;
  // The next interval counts from the start of this tick, as a repeating
  // timer's would, so a long tick does not slow the pump down.
  last_tick_.start();
  asleep_ = false;
  ++ticks_;
  tick_();
  if (!running_) return;
  const PumpNeed need = need_();
  const auto spent = std::chrono::milliseconds(last_tick_.elapsed());
  const auto rest = std::max(kInterval - spent, std::chrono::milliseconds(0));
  if (need.again) return tick_in(rest);
  asleep_ = true;
  if (!need.at) return timer_.stop();
  const auto until = std::chrono::ceil<std::chrono::milliseconds>(*need.at - std::chrono::steady_clock::now());
  tick_in(std::max(until, rest));
}

}  // namespace app::desktop
