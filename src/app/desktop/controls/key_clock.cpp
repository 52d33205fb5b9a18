#include "app/desktop/controls/key_clock.hpp"

#include <algorithm>

namespace app::desktop {

std::uint64_t KeyClock::time_of(std::uint64_t stamp, std::uint64_t arrival) {
  if (!started_) {
    started_ = true;
    arrival_ = time_ = arrival;
    if (stamp != 0) offsets_.assign(1, std::int64_t(arrival - stamp));
    return time_;
  }
  // The key before it was read no later than it arrived, and this one
  // arrived after it.
  const std::uint64_t floor = time_;
  const std::uint64_t ceiling = std::max(arrival, time_);
  // Without a stamp, or with one no source places: the time between the
  // arrivals, which is never more than this key's arrival allows.
  std::uint64_t reading = std::min(time_ + (arrival > arrival_ ? arrival - arrival_ : 0), ceiling);
  if (stamp != 0) {
    const auto lag = std::int64_t(arrival - stamp);
    const auto low = std::int64_t(floor) - kSlackMilliseconds;
    const auto high = std::int64_t(ceiling) + kSlackMilliseconds;
    auto source = std::find_if(offsets_.begin(), offsets_.end(), [&](std::int64_t offset) {
      const auto placed = std::int64_t(stamp + std::uint64_t(offset));
      return placed >= low && placed <= high;
    });
    if (source != offsets_.end()) {
      *source = std::min(*source, lag);
      const auto placed = std::int64_t(stamp + std::uint64_t(*source));
      reading = std::uint64_t(std::clamp(placed, std::int64_t(floor), std::int64_t(ceiling)));
      std::rotate(offsets_.begin(), source, source + 1);
    } else {
      offsets_.insert(offsets_.begin(), std::int64_t(reading - stamp));
      if (offsets_.size() > kSources) offsets_.resize(kSources);
    }
  }
  arrival_ = std::max(arrival_, arrival);
  time_ = reading;
  return time_;
}

}  // namespace app::desktop
