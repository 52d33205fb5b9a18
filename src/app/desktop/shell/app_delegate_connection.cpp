// The connection overlay and the disconnect warning: starting a connection,
// the stages of a sign-in with their progress bar, errors, the offline
// state, cancelling, and the lost-connection warning.
#include <QCoreApplication>
#include <QTimer>

#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/model/chat_window_model.hpp"

namespace app::desktop {

using connection::ConnectionStage;

void AppDelegate::start_connection() {
  AppDelegateState& s = *state_;
  s.connection_error_shown = false;
  s.offline_shown = false;
  s.disconnect_expected = false;
  show_connection_starting();
  // A Connect the network thread can no longer take asks for no session.
  if (send_command(connection::ClientCommand::Connect{s.model.open_channel_keys(), false})) s.sessions.connect_sent();
}

void AppDelegate::show_connection_starting() {
  connection_.show_starting();
  dismiss_transient_ui();
  show_connection_progress();
}

void AppDelegate::withdraw_connection_overlay() {
  const OverlayViews& o = overlays_.views(OverlayKind::Connection);
  if (!o.overlay || !o.dimmer || !o.modal) return;
  connection_.stop_progress();
  if (!o.overlay->hidden()) dismiss_overlay(OverlayKind::Connection, false);
}

void AppDelegate::show_connection_progress() {
  const OverlayViews& o = overlays_.views(OverlayKind::Connection);
  if (!o.overlay || !o.dimmer || !o.modal) return;
  if (o.overlay->hidden()) present_overlay(OverlayKind::Connection, false);
  connection_.start_progress(this, [this] { perform(Action::advanceConnectionProgress, nullptr); });
  connection_.show_button(QStringLiteral("CANCEL"));
}

void AppDelegate::show_connection_state(const QString& title, const QString& detail) {
  AppDelegateState& s = *state_;
  s.connection_error_shown = false;
  s.offline_shown = true;
  dismiss_transient_ui();
  show_connection_progress();
  connection_.show_state(title, detail);
  connection_.show_button(QStringLiteral("RECONNECT"));
}

void AppDelegate::present_connection_stage(ConnectionStage stage) { connection_.present_stage(stage); }

void AppDelegate::present_connection_error(const std::string& text) { connection_.present_error(text); }

void AppDelegate::advanceConnectionProgress(platform::View*) { connection_.advance_progress(); }

void AppDelegate::finishConnectionTransition(platform::View*) {
  AppDelegateState& s = *state_;
  const OverlayViews& o = overlays_.views(OverlayKind::Connection);
  // The connection may have dropped within the 0.9 seconds, or the overlay
  // may show a cancelled sign-in instead of "CONNECTED".
  if (!s.model.connected() || s.offline_shown || s.connection_error_shown) return;
  if (!o.overlay || !o.dimmer || !o.modal) return;
  connection_.stop_progress();
  dismiss_overlay(OverlayKind::Connection, false);
}

void AppDelegate::cancelConnection(platform::View*) {
  AppDelegateState& s = *state_;
  // On an error or the offline state the button reads RECONNECT.
  if (s.offline_shown || s.connection_error_shown) {
    start_connection();
    return;
  }
  // The cancel belongs to the newest session asked for, and to no other:
  // one asked for after it must show and end as any other would. While
  // the launch check still holds the first connection, that connection is
  // what is called off.
  s.sessions.cancel_newest();
  s.connection_deferred = false;
  close_web_login();
  send_command(connection::ClientCommand::Disconnect{});
  show_connection_state(QStringLiteral("NOT CONNECTED"),
                        QStringLiteral("You're offline. Reconnect whenever you're ready."));
}

void AppDelegate::show_disconnect_warning(const QString& reason) {
  const OverlayViews& o = overlays_.views(OverlayKind::DisconnectWarning);
  if (!o.modal || !o.overlay || !o.dimmer) return;
  dismiss_transient_ui();
  connection_.disconnect_warning_shown = true;
  connection_.show_warning(reason);
  present_overlay(OverlayKind::DisconnectWarning, true);
}

void AppDelegate::hide_disconnect_warning() {
  const OverlayViews& o = overlays_.views(OverlayKind::DisconnectWarning);
  if (!o.modal || !o.overlay || !o.dimmer) return;
  connection_.disconnect_warning_shown = false;
  connection_.stop_progress();
  dismiss_overlay(OverlayKind::DisconnectWarning, true);
}

void AppDelegate::reconnectAfterDisconnect(platform::View*) {
  hide_disconnect_warning();
  start_connection();
}

void AppDelegate::quitAfterDisconnect(platform::View*) {
  state_->disconnect_expected = true;
  send_command(connection::ClientCommand::Shutdown{});
  QCoreApplication::quit();
}

}  // namespace app::desktop
