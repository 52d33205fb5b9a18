#include "app/desktop/controls/key_clock.hpp"

#include <algorithm>

namespace app::desktop {

std::uint64_t KeyClock::time_of(std::uint64_t stamp, std::uint64_t arrival, std::uint64_t waited, bool press) {
  // The same key handed on to another receiver.
  if (started_ && stamp == stamp_ && arrival == arrival_) return time_;
  stamp_ = stamp;
  if (!started_) {
    started_ = true;
    arrival_ = time_ = arrival;
    if (stamp != 0) sources_.assign(1, Source{std::int64_t(arrival - stamp), std::nullopt});
    return time_;
  }
  // The key before it was read no later than it arrived, and this one
  // arrived after it.
  const std::uint64_t floor = time_;
  const std::uint64_t ceiling = std::max(arrival, time_);
  // Without a stamp, or with one no source places: the time between the
  // arrivals, as far as the window was waiting for keys (past that it was
  // busy, and the key may have waited in the queue all that while), and
  // never more than this key's arrival allows.
  const std::uint64_t free_until = std::min(arrival, waited);
  std::uint64_t reading = std::min(time_ + (free_until > arrival_ ? free_until - arrival_ : 0), ceiling);
  if (stamp != 0) {
    const auto lag = std::int64_t(arrival - stamp);
    const auto low = std::int64_t(floor) - kSlackMilliseconds;
    const auto high = std::int64_t(ceiling) + kSlackMilliseconds;
    auto source = std::find_if(sources_.begin(), sources_.end(), [&](const Source& s) {
      const auto placed = std::int64_t(stamp + std::uint64_t(s.offset));
      return placed >= low && placed <= high;
    });
    if (source != sources_.end()) {
      // A smaller lag says the source's earlier keys came late; one key
      // alone may be stamped ahead or be another clock's, so it takes the
      // next key pressed of the source, and the larger of their two lags,
      // to lower it. A key let go of is the same key as its press.
      if (press && lag >= source->offset) {
        source->lower.reset();
      } else if (press && source->lower) {
        source->offset = std::max(*source->lower, lag);
        source->lower.reset();
      } else if (press) {
        source->lower = lag;
      }
      const auto placed = std::int64_t(stamp + std::uint64_t(source->offset));
      reading = std::uint64_t(std::clamp(placed, std::int64_t(floor), std::int64_t(ceiling)));
      std::rotate(sources_.begin(), source, source + 1);
    } else {
      sources_.insert(sources_.begin(), Source{std::int64_t(reading - stamp), std::nullopt});
      if (sources_.size() > kSources) sources_.resize(kSources);
    }
  }
  arrival_ = std::max(arrival_, arrival);
  time_ = reading;
  return time_;
}

}  // namespace app::desktop
