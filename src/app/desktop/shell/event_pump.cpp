// The event pump and when it ticks: every 0.05 seconds while events come, a
// member card is up or a media download finished, at the next join expiry,
// and otherwise not at all until the network thread, a download or the user
// wakes it.
#include "app/desktop/shell/event_pump.hpp"

#include <QApplication>

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

#include "app/desktop/chat/chat_controller.hpp"
#include "app/desktop/connection/connection_controller.hpp"
#include "app/desktop/connection/web_login_window.hpp"
#include "app/desktop/controls/modal_window.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/model/every_kind.hpp"
#include "app/desktop/roster/roster_controller.hpp"
#include "app/desktop/shell/app_delegate_state.hpp"
#include "app/desktop/social/social_controller.hpp"

namespace app::desktop {

EventPump::EventPump(AppDelegateState& state, ConnectionController& connection, WebLoginWindow& web_login,
                     ChatController& chat, SocialController& social, RosterController& roster)
    : state_(state), connection_(connection), web_login_(web_login), chat_(chat), social_(social), roster_(roster) {}

void EventPump::start(QObject* owner) {
  AppDelegateState& s = state_;
  auto* pump = new PumpTimer(
      owner, [this] { tick(); }, [this] { return need(); });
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

void EventPump::tick() {
  AppDelegateState& s = state_;
  chat_.update_composer_focus_ring(s.window.get());
  // The receiver is borrowed only for each receive, so an applied event may
  // reach any part of the window. An ended network thread reads as an empty
  // queue: the window keeps its last state. The transcript and the friends
  // panel draw what the tick's events changed once, after them all.
  for (;;) {
    std::vector<connection::ClientEvent> waiting = std::move(s.drained_events);
    if (!s.events.borrow_mut()->try_recv_all(waiting)) break;
    for (connection::ClientEvent& event : waiting) apply(std::move(event));
    waiting.clear();
    s.drained_events = std::move(waiting);
  }
  // The lines of every event drawn at once, those the bound took again
  // never.
  chat_.finish_transcript_change();
  social_.finish_redraws();
  chat_.expire_pending_joins();
  roster_.poll_pointer([this](platform::Point p) {
    return chat_.user_handle_at_point(p, state_.window ? state_.window->content_view() : nullptr);
  });
  const bool media_arrived = media::take_media_flag(*s.media.flag);
  if (media_arrived && s.model.social().open_conversation().has_value()) social_.render_conversation();
}

PumpNeed EventPump::need() {
  AppDelegateState& s = state_;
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

void EventPump::apply(connection::ClientEvent event) {
  using E = connection::ClientEvent;
  visit_every_kind(
      event.value,
      [&](const E::Stage& stage) {
        connection_.apply_stage(stage.stage);
        // Now it is known whose sign-in it is: the last account's lists,
        // and the lines held for it, stay for it alone.
        if (stage.stage == connection::ConnectionStage::FindingGame && social_.signed_in_as(stage.account))
          chat_.forget_held_lines();
      },
      [&](E::WebLogin& login) {
        // Whoever signs in on the page may be someone else; until the
        // service says who, the lists stand.
        social_.login_page_opened();
        web_login_.open(std::move(login));
      },
      [&](E::Chat& chat) {
        // A called-off session runs on until it reads its Disconnect: what
        // it establishes on the way is nobody's to see.
        if (connection_.current_session_cancelled()) return;
        // Only a conversation on screen reads its lines as they come.
        state_.model.set_friends_panel_shown(social_.panel_shown());
        state_.changes.publish(state_.model.apply(std::move(chat.event), state_.time_formatter.now()));
      },
      [&](E::Notice& failed_command) {
        append_transcript_entry(std::nullopt, TranscriptBody::Error{std::move(failed_command.text)});
      },
      [&](const E::Failure& failure) { connection_.apply_failure(failure); });
}

void EventPump::append_transcript_entry(std::optional<std::uint8_t> slot, TranscriptBody body) {
  state_.changes.publish(state_.model.append_line(slot, std::move(body), state_.time_formatter.now()));
}

void EventPump::overlays_all_closed() {
  if (PumpTimer* pump = state_.poll_timer.get()) pump->wake();
}

}  // namespace app::desktop
