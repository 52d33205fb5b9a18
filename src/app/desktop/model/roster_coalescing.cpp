/*
 * Turns a burst of stored lists into one flush: store() passes the last delay and the burst's age
 * to coalescing_step, and take() hands everything over and ends the burst.
 */
#include "app/desktop/model/roster_coalescing.hpp"

#include <algorithm>
#include <utility>

namespace app::desktop {
namespace {

constexpr double kGrowth = 1.55;
constexpr double kLongestDelay = 0.24;
constexpr double kBound = 0.38;
constexpr double kOverdue = 0.001;

}  // namespace

CoalescingStep coalescing_step(bool was_pending, double previous_delay, std::optional<double> elapsed) {
  CoalescingStep step;
  step.delay = was_pending ? std::min(previous_delay * kGrowth, kLongestDelay) : RosterCoalescing::kFirstDelay;
  // A negative elapsed time counts as none; 0.4 s gives 0.38 − 0.4, below zero, so 0.001.
  const double bound = elapsed && *elapsed >= 0 ? std::max(kBound - *elapsed, kOverdue) : kBound;
  step.interval = std::min(step.delay, bound);
  return step;
}

double RosterCoalescing::store(chat::ChatEvent::Roster roster, Clock::time_point now) {
  // Taken before first_change_ is set, or a burst's first list would already grow the delay.
  const bool was_pending = first_change_.has_value();
  const std::uint8_t index = roster.index;
  pending_[index] = PendingRoster{std::move(roster.members), roster.complete, index};
  // One start for all channels: later lists never push the bound back.
  if (!first_change_) first_change_ = now;
  const std::chrono::duration<double> elapsed = now - *first_change_;
  const CoalescingStep step = coalescing_step(was_pending, delay_, elapsed.count());
  delay_ = step.delay;
  return step.interval;
}

std::map<std::uint8_t, PendingRoster> RosterCoalescing::take() {
  first_change_.reset();
  delay_ = kFirstDelay;
  return std::exchange(pending_, {});
}

}  // namespace app::desktop
