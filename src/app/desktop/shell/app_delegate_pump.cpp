// The event pump: every 0.05 seconds the window takes what the network
// thread reported and applies it, in the order it was sent.
#include <QTimer>

#include <fmt/core.h>

#include <cstdio>
#include <vector>
#include <utility>

#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/controls/modal_window.hpp"
#include "app/web_auth/login_backend.hpp"
#include "app/web_auth/web_authenticator.hpp"

namespace app::desktop {

using connection::ConnectionStage;

namespace {

const QString kNotConnected = QStringLiteral("NOT CONNECTED");
const QString kOffline = QStringLiteral("You're offline. Reconnect whenever you're ready.");

}  // namespace

void AppDelegate::poll_client() {
  chat_.update_composer_focus_ring(state_->window.get());
  // The receiver is borrowed only for each receive, so an applied event may
  // reach any part of the window. An ended network thread reads as an empty
  // channel: the window keeps its last state.
  for (;;) {
    std::vector<connection::ClientEvent> waiting = std::move(state_->drained_events);
    if (!state_->events.borrow_mut()->try_recv_all(waiting)) break;
    for (connection::ClientEvent& event : waiting) apply_client_event(std::move(event));
    waiting.clear();
    state_->drained_events = std::move(waiting);
  }
  // The lines of every event drawn at once, those the bound took again
  // never.
  chat_.finish_transcript_change();
  chat_.expire_pending_joins();
  roster_.poll_pointer([this](platform::Point p) {
    return chat_.user_handle_at_point(p, state_->window ? state_->window->content_view() : nullptr);
  });
  const bool media_arrived = media::take_media_flag(*state_->media.flag);
  if (media_arrived && state_->model.social().open_conversation().has_value()) social_.render_conversation();
}

void AppDelegate::apply_client_event(connection::ClientEvent event) {
  if (const auto* stage = event.as<connection::ClientEvent::Stage>()) {
    apply_stage(stage->stage);
  } else if (auto* login = event.as<connection::ClientEvent::WebLogin>()) {
    open_web_login(std::move(*login));
  } else if (auto* chat_event = event.as<connection::ClientEvent::Chat>()) {
    // A called-off session runs on until it reads its Disconnect: what it
    // establishes on the way is nobody's to see.
    if (!state_->sessions.current_cancelled()) apply_chat_event(std::move(chat_event->event));
  } else if (auto* notice = event.as<connection::ClientEvent::Notice>()) {
    append_transcript_entry(std::nullopt, TranscriptBody::Error{std::move(notice->text)});
  } else if (const auto* failure = event.as<connection::ClientEvent::Failure>()) {
    apply_failure(*failure);
  }
}

void AppDelegate::apply_stage(ConnectionStage stage) {
  AppDelegateState& s = *state_;
  const ConnectionStage previous = s.model.stage();
  // A called-off session goes on until the network thread reads its
  // Disconnect, which it does only once connected: its later stages are
  // not shown and its end stays quiet.
  const SessionRequests::StageReading reading = s.sessions.stage_arrived(stage);
  const bool cancelled = reading.cancelled;
  if (stage == ConnectionStage::SigningIn) {
    chat_.reset_session();
    social_.reset_group_state();
    retell_settings_failure();
    forget_session_lists();
    if (!cancelled) {
      s.connection_error_shown = false;
      s.offline_shown = false;
      hide_disconnect_warning();
      show_connection_progress();
    }
  }
  if (stage != ConnectionStage::Offline) {
    s.model.set_stage(stage);
    if (!cancelled) present_connection_stage(stage);
  } else {
    if (previous == ConnectionStage::Connected && !cancelled && !s.disconnect_expected &&
        !connection_.disconnect_warning_shown)
      show_disconnect_warning(QStringLiteral("the live Battle.net connection closed"));
    s.model.set_stage(ConnectionStage::Offline);
  }

  account_menu_.refresh();
  chat_.redraw_channel_views();
  account_menu_.show_account_portrait();

  switch (stage) {
    case ConnectionStage::Offline:
      close_web_login();
      if (account_menu_.sign_out_finished()) {
      } else if (reading.connect_waiting) {
        // RECONNECT came while this session was ending: the next one is
        // queued and the connecting state it drew stays.
      } else if (!s.connection_deferred && !connection_.disconnect_warning_shown && !s.connection_error_shown &&
                 !s.offline_shown)
        show_connection_state(kNotConnected, kOffline);
      s.disconnect_expected = false;
      break;
    case ConnectionStage::FindingGame:
      // The login is complete once the game account is being looked up.
      close_web_login();
      break;
    case ConnectionStage::Connected:
      if (cancelled) break;
      chat_.expect_waiting_joins();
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
  // A sign-in the user called off is answered as the closed window would
  // answer it: no page opens over the offline state.
  if (state_->sessions.current_cancelled()) {
    (void)std::move(login.reply).send(error::fail(error::Error::authentication_cancelled(web_auth::kCancelled)));
    return;
  }
  // An address the web view cannot load is answered at once and opens no
  // window.
  std::unique_ptr<web_auth::WebLogin> opened = web_auth::login_backend()->open(login.url, std::move(login.reply));
  *state_->web_login.borrow_mut() = std::move(opened);
}

void AppDelegate::apply_failure(const connection::ClientEvent::Failure& failure) {
  AppDelegateState& s = *state_;
  const std::string& text = failure.text;
  fmt::print(stderr, "connection-error {}\n", text);
  if (account_menu_.sign_out_failed(failure)) return;
  // The kind, never the text, says whether the user ended it.
  const bool quiet = s.sessions.current_cancelled() || failure.cancelled || s.disconnect_expected;
  if (quiet) {
    // A Connect queued behind this session keeps its connecting state.
    const bool connect_waiting = s.sessions.outstanding() > 1;
    if (!connect_waiting && !s.connection_deferred && !connection_.disconnect_warning_shown &&
        !s.connection_error_shown && !s.offline_shown)
      show_connection_state(kNotConnected, kOffline);
    return;
  }
  if (s.model.connected()) {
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
