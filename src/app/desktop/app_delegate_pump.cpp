// The event pump: every 0.05 seconds the window takes what the network
// thread reported and applies it, in the order it was sent.
#include <QTimer>

#include <fmt/core.h>

#include <cstdio>
#include <utility>

#include "app/desktop/app_delegate.hpp"
#include "app/web_auth/login_backend.hpp"

namespace app::desktop {

using connection::ConnectionStage;

namespace {

const QString kNotConnected = QStringLiteral("NOT CONNECTED");
const QString kOffline = QStringLiteral("You're offline. Reconnect whenever you're ready.");

}  // namespace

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
  poll_pointer();
  const bool media_arrived = media::take_media_flag(*state_->media.flag);
  if (media_arrived && state_->open_conversation.borrow()->has_value()) render_conversation();
}

void AppDelegate::apply_client_event(connection::ClientEvent event) {
  if (const auto* stage = event.as<connection::ClientEvent::Stage>()) {
    apply_stage(stage->stage);
  } else if (auto* login = event.as<connection::ClientEvent::WebLogin>()) {
    open_web_login(std::move(*login));
  } else if (auto* chat_event = event.as<connection::ClientEvent::Chat>()) {
    apply_chat_event(std::move(chat_event->event));
  } else if (auto* notice = event.as<connection::ClientEvent::Notice>()) {
    append_transcript_entry(std::nullopt, TranscriptBody::Error{std::move(notice->text)});
  } else if (const auto* failure = event.as<connection::ClientEvent::Failure>()) {
    apply_failure(failure->text);
  }
}

void AppDelegate::apply_stage(ConnectionStage stage) {
  AppDelegateState& s = *state_;
  const ConnectionStage previous = s.stage;
  // A cancelled sign-in goes on until the network thread reads the
  // Disconnect, which it does only once connected: its later stages are
  // not shown and the cancel holds until its stage 0.
  const bool cancelled = s.user_cancelled;
  if (stage == ConnectionStage::SigningIn) {
    reset_chat_state();
    s.friends.borrow_mut()->clear();
    render_friends();
    if (!cancelled) {
      s.connection_error_shown = false;
      s.offline_shown = false;
      hide_disconnect_warning();
      show_connection_progress();
    }
  }
  if (stage != ConnectionStage::Offline) {
    s.stage = stage;
    if (!cancelled) present_connection_stage(stage);
  } else {
    if (previous == ConnectionStage::Connected && !s.disconnect_expected && !s.disconnect_warning_shown)
      show_disconnect_warning(QStringLiteral("the live Battle.net connection closed"));
    s.stage = ConnectionStage::Offline;
  }

  refresh_account_menu();
  redraw_channel_views();

  switch (stage) {
    case ConnectionStage::Offline:
      close_web_login();
      if (sign_out_finished()) {
      } else if (!s.connection_deferred && !s.disconnect_warning_shown && !s.connection_error_shown && !s.offline_shown)
        show_connection_state(kNotConnected, kOffline);
      s.user_cancelled = false;
      s.disconnect_expected = false;
      break;
    case ConnectionStage::FindingGame:
      // The login is complete once the game account is being looked up.
      close_web_login();
      break;
    case ConnectionStage::Connected:
      expect_waiting_joins();
      if (cancelled) break;
      s.disconnect_expected = false;
      hide_disconnect_warning();
      QTimer::singleShot(900, this, [this] { perform(Action::finishConnectionTransition, nullptr); });
      break;
    default: break;
  }
}

void AppDelegate::close_web_login() {
  std::unique_ptr<web_auth::WebLogin> login = std::move(*state_->web_login.borrow_mut());
  if (login) login->close();
}

void AppDelegate::open_web_login(connection::ClientEvent::WebLogin login) {
  // The network thread waits for this login's one answer, so an older
  // window is answered (cancelled) and closed first.
  close_web_login();
  // An address the web view cannot load is answered at once and opens no
  // window.
  std::unique_ptr<web_auth::WebLogin> opened = web_auth::login_backend()->open(login.url, std::move(login.reply));
  *state_->web_login.borrow_mut() = std::move(opened);
}

void AppDelegate::apply_failure(const std::string& text) {
  AppDelegateState& s = *state_;
  fmt::print(stderr, "connection-error {}\n", text);
  if (sign_out_failed(text)) return;
  const bool quiet =
      s.user_cancelled || text.find("authentication was cancelled") != std::string::npos || s.disconnect_expected;
  if (quiet) {
    if (!s.connection_deferred && !s.disconnect_warning_shown && !s.connection_error_shown && !s.offline_shown)
      show_connection_state(kNotConnected, kOffline);
    return;
  }
  if (s.stage == ConnectionStage::Connected) {
    show_disconnect_warning(QString::fromStdString(text));
    append_transcript_entry(std::nullopt, TranscriptBody::Error{"Battle.net connection lost."});
    return;
  }
  s.connection_error_shown = true;
  s.offline_shown = false;
  dismiss_transient_ui();
  show_connection_progress();
  present_connection_error(text);
  append_transcript_entry(std::nullopt, TranscriptBody::Error{"Connection error: " + text});
}

}  // namespace app::desktop
