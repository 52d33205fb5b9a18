// The event pump: every 0.05 seconds the window takes what the network
// thread reported and applies it.
#include <QTimer>

#include <fmt/core.h>

#include <cstdio>
#include <expected>

#include "app/desktop/app_delegate.hpp"

namespace app::desktop {

void AppDelegate::poll_client() {
  update_composer_focus_ring();
  // The receiver is borrowed only for each receive, so an applied event may
  // reach any part of the window. An ended network thread reads as an empty
  // channel: the window keeps its last state.
  for (;;) {
    auto next = state_->events.borrow_mut()->try_recv();
    if (!next) break;
    apply_client_event(std::move(*next));
  }
  expire_pending_joins();
  const bool media_arrived = media::take_media_flag(*state_->media.flag);
  if (media_arrived && state_->open_conversation.borrow()->has_value()) render_conversation();
}

void AppDelegate::apply_client_event(connection::ClientEvent event) {
  AppDelegateState& s = *state_;
  if (const auto* stage = event.as<connection::ClientEvent::Stage>()) {
    const connection::ConnectionStage previous = s.stage;
    if (stage->stage == connection::ConnectionStage::SigningIn) reset_chat_state();
    s.stage = stage->stage;
    if (s.stage == connection::ConnectionStage::Connected) {
      expect_waiting_joins();
      s.disconnect_expected = false;
      QTimer::singleShot(900, this, [this] { perform(Action::finishConnectionTransition, nullptr); });
    } else if (s.stage == connection::ConnectionStage::Offline) {
      const bool expected = std::exchange(s.disconnect_expected, false);
      s.user_cancelled = false;
      // Nothing is shown while the first connection has not started.
      if (!s.connection_deferred) {
        if (previous == connection::ConnectionStage::Connected && !expected)
          show_disconnect_warning(QString());
        else if (!s.offline_shown)
          show_connection_state(QStringLiteral("NOT CONNECTED"),
                                QStringLiteral("You're offline. Reconnect whenever you're ready."));
      }
    }
    refresh_account_menu();
    render_channel_tabs();
    update_channel_header();
    render_transcript(false);
    reload_roster();
    update_channel_header_image();
  } else if (const auto* failure = event.as<connection::ClientEvent::Failure>()) {
    fmt::print(stderr, "connection-error {}\n", failure->text);
  } else if (auto* login = event.as<connection::ClientEvent::WebLogin>()) {
    // The web login window is not built yet. The network thread waits for
    // this answer without a time limit, so the login is answered as closing
    // that window answers it: cancelled.
    (void)std::move(login->reply)
        .send(std::unexpected(error::Error::authentication("Battle.net authentication was cancelled")));
  } else if (auto* chat_event = event.as<connection::ClientEvent::Chat>()) {
    apply_chat_event(std::move(chat_event->event));
  } else if (auto* notice = event.as<connection::ClientEvent::Notice>()) {
    append_transcript_entry(std::nullopt, TranscriptBody::Error{std::move(notice->text)});
  }
}

}  // namespace app::desktop
