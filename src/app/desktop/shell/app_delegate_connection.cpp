// The window's names for the connection overlay and the disconnect warning,
// which the connection controller carries out, and what a connection's
// states ask of the whole window: the connection area lies below the areas
// a new sign-in resets.
#include "app/desktop/shell/app_delegate.hpp"

namespace app::desktop {

using connection::ConnectionStage;

void AppDelegate::start_connection() { connection_.start_connection(); }

void AppDelegate::show_connection_starting() { connection_.show_starting(); }

void AppDelegate::withdraw_connection_overlay() { connection_.withdraw_overlay(); }

void AppDelegate::show_connection_progress() { connection_.show_progress(); }

void AppDelegate::show_connection_state(const QString& title, const QString& detail) {
  connection_.show_offline(title, detail);
}

void AppDelegate::present_connection_stage(ConnectionStage stage) { connection_.present_stage(stage); }

void AppDelegate::present_connection_error(const std::string& text) { connection_.present_error(text); }

void AppDelegate::show_disconnect_warning(const QString& reason) { connection_.show_disconnect_warning(reason); }

void AppDelegate::hide_disconnect_warning() { connection_.hide_disconnect_warning(); }

void AppDelegate::advanceConnectionProgress(platform::View*) { connection_.advance_progress(); }

void AppDelegate::finishConnectionTransition(platform::View*) { connection_.finish_transition(); }

void AppDelegate::cancelConnection(platform::View*) { connection_.press_overlay_button(); }

void AppDelegate::reconnectAfterDisconnect(platform::View*) { connection_.reconnect_after_disconnect(); }

void AppDelegate::quitAfterDisconnect(platform::View*) { connection_.quit_after_disconnect(); }

void AppDelegate::sign_in_starting() {
  chat_.reset_session();
  social_.reset_group_state();
  retell_settings_failure();
  forget_session_lists();
}

bool AppDelegate::sign_out_took_failure(const connection::ClientEvent::Failure& failure) {
  return account_menu_.sign_out_failed(failure);
}

bool AppDelegate::sign_out_took_offline() { return account_menu_.sign_out_finished(); }

}  // namespace app::desktop
