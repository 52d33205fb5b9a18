// When the event pump ticks: every 0.05 seconds while events come, a member
// card is up or a media download finished, at the next join expiry, and
// otherwise not at all until the network thread, a download or the user
// wakes it.
#include <QApplication>

#include <algorithm>
#include <mutex>

#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/controls/modal_window.hpp"

namespace app::desktop {

void AppDelegate::start_event_pump() {
  AppDelegateState& s = *state_;
  auto* pump = new PumpTimer(
      this, [this] { poll_client(); }, [this] { return pump_need(); });
  s.poll_timer.set(pump);
  const std::function<void()> waker = pump->waker();
  s.events.borrow_mut()->set_waker(waker);
  {
    std::lock_guard lock(s.media.flag->mutex);
    s.media.flag->waker = waker;
  }
  // The pointer, the keys and the focus change what the tick shows (member
  // cards, the composer's border, a join confirmed from the keyboard).
  const QPointer<PumpTimer> target(pump);
  auto wake = [target] {
    if (target) target->wake();
  };
  if (QWindow* handle = s.window ? s.window->windowHandle() : nullptr)
    s.pointer_tracker = new PointerTracker(handle, wake);
  QObject::connect(qApp, &QApplication::focusChanged, pump, wake);
  pump->start();
}

PumpNeed AppDelegate::pump_need() {
  AppDelegateState& s = *state_;
  // A card (or one about to show) follows its member's row and goes with
  // the roster's scroll, neither of which a still pointer reports; a tick
  // that saw the roster scroll left the pointer for the next one.
  if (roster_.card_active() || roster_.pointer_poll_pending()) return {.again = true, .at = std::nullopt};
  {
    std::lock_guard lock(s.media.flag->mutex);
    if (s.media.flag->raised) return {.again = true, .at = std::nullopt};
  }
  if (!s.events.borrow_mut()->park()) return {.again = true, .at = std::nullopt};
  PumpNeed need;
  for (const PendingJoin& join : s.model.pending_joins()) {
    const auto expiry = join.requested_at + kJoinAnswerLimit;
    if (!need.at || expiry < *need.at) need.at = expiry;
  }
  return need;
}

}  // namespace app::desktop
