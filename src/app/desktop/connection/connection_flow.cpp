// The connection's states: starting a connection, each stage and failure the
// network thread reports read against the sessions the window asked for,
// cancelling, reconnecting and quitting, and what the overlay and the warning
// show for each.
#include <QCoreApplication>
#include <QTime>
#include <QTimer>

#include <fmt/core.h>

#include <chrono>
#include <cstdio>
#include <utility>

#include "app/desktop/connection/connection_controller.hpp"
#include "app/desktop/controls/window_actions.hpp"
#include "app/desktop/model/change_dispatcher.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/model/receive_time.hpp"
#include "app/desktop/overlays/overlay_controller.hpp"

namespace app::desktop {

using connection::ConnectionStage;

void ConnectionController::start_connection() {
  error_shown_ = false;
  offline_shown_ = false;
  disconnect_expected_ = false;
  show_starting();
  // A Connect the network thread can no longer take asks for no session.
  if (commands_.send(connection::ClientCommand::Connect{model_.open_channel_keys(), false}).has_value())
    sessions_.connect_sent();
}

bool ConnectionController::take_first_connection() { return std::exchange(first_connection_pending_, false); }

void ConnectionController::apply_stage(ConnectionStage stage) {
  const ConnectionStage previous = model_.stage();
  // A called-off session goes on until the network thread reads its
  // Disconnect, which it does only once connected: its later stages are
  // not shown and its end stays quiet.
  const SessionRequests::StageReading reading = sessions_.stage_arrived(stage);
  const bool cancelled = reading.cancelled;
  if (stage == ConnectionStage::SigningIn) {
    listener_.sign_in_starting();
    if (!cancelled) {
      error_shown_ = false;
      offline_shown_ = false;
      hide_disconnect_warning();
      show_progress();
    }
  }
  WindowChanges staged;
  if (stage != ConnectionStage::Offline) {
    staged = model_.set_stage(stage);
    if (!cancelled) present_stage(stage);
  } else {
    if (previous == ConnectionStage::Connected && !cancelled && !disconnect_expected_ && !warning_shown_)
      show_disconnect_warning(QStringLiteral("the live Battle.net connection closed"));
    staged = model_.set_stage(ConnectionStage::Offline);
  }
  // The areas that show the stage draw it: the tabs, the header, the
  // transcript, the roster and the account button.
  changes_.publish(staged);

  switch (stage) {
    case ConnectionStage::Offline:
      logins_.close_web_login();
      // A sign-out tells its own end, and a RECONNECT that came while this
      // session was ending has queued the next one, whose connecting state
      // stays.
      if (!sign_out_.sign_out_took_offline() && !reading.connect_waiting) show_not_connected_unless_shown();
      disconnect_expected_ = false;
      break;
    case ConnectionStage::FindingGame:
      // The login is complete once the game account is being looked up.
      logins_.close_web_login();
      break;
    case ConnectionStage::Connected:
      if (cancelled) break;
      // Restored tabs have no join request of their own: they get their
      // 15 seconds from now.
      model_.expect_waiting_joins(std::chrono::steady_clock::now());
      disconnect_expected_ = false;
      hide_disconnect_warning();
      QTimer::singleShot(900, &actions_, [this] { finish_transition(); });
      break;
    default: break;
  }
}

void ConnectionController::apply_failure(const connection::ClientEvent::Failure& failure) {
  const std::string& text = failure.text;
  fmt::print(stderr, "connection-error {}\n", text);
  if (sign_out_.sign_out_took_failure(failure)) return;
  // The kind, never the text, says whether the user ended it.
  if (sessions_.current_cancelled() || failure.cancelled || disconnect_expected_) {
    // A Connect queued behind this session keeps its connecting state.
    if (sessions_.outstanding() <= 1) show_not_connected_unless_shown();
    return;
  }
  if (model_.connected()) {
    show_disconnect_warning(QString::fromStdString(text));
    tell("Battle.net connection lost.");
    return;
  }
  show_connection_error(text);
  tell("Connection error: " + text);
}

void ConnectionController::show_connection_error(const std::string& text) {
  error_shown_ = true;
  offline_shown_ = false;
  listener_.dismiss_transient_ui();
  show_progress();
  present_error(text);
}

void ConnectionController::show_not_connected() {
  show_offline(QString::fromUtf8(kNotConnectedTitle), QString::fromUtf8(kNotConnectedDetail));
}

void ConnectionController::show_not_connected_unless_shown() {
  if (!first_connection_pending_ && !warning_shown_ && !error_shown_ && !offline_shown_) show_not_connected();
}

void ConnectionController::tell(std::string line) {
  changes_.publish(model_.tell_error(std::move(line), clock_.now()));
}

void ConnectionController::press_overlay_button() {
  // On an error or the offline state the button reads RECONNECT.
  if (offline_shown_ || error_shown_) {
    start_connection();
    return;
  }
  // The cancel belongs to the newest session asked for, and to no other:
  // one asked for after it must show and end as any other would. While
  // the launch check still holds the first connection, that connection is
  // what is called off.
  sessions_.cancel_newest();
  first_connection_pending_ = false;
  logins_.close_web_login();
  (void)commands_.send(connection::ClientCommand::Disconnect{});
  show_not_connected();
}

void ConnectionController::reconnect_after_disconnect() {
  hide_disconnect_warning();
  start_connection();
}

void ConnectionController::quit_after_disconnect() {
  disconnect_expected_ = true;
  (void)commands_.send(connection::ClientCommand::Shutdown{});
  QCoreApplication::quit();
}

void ConnectionController::finish_transition() {
  // The connection may have dropped within the 0.9 seconds, or the overlay
  // may show a cancelled sign-in instead of "CONNECTED".
  if (!model_.connected() || offline_shown_ || error_shown_) return;
  if (!overlay_built()) return;
  stop_progress();
  overlays_.dismiss(OverlayKind::Connection, false);
}

}  // namespace app::desktop
