// The connection overlay and the disconnect warning: starting a connection,
// its progress bar, the offline state and the lost-connection warning.
#include <QCoreApplication>
#include <QTimer>

#include "app/desktop/app_delegate.hpp"
#include "app/desktop/palette.hpp"
#include "app/desktop/pointer_button.hpp"

namespace app::desktop {
namespace {

// The progress bar's track is 456 points long.
constexpr double kTrack = 456;
const platform::Color kAccent = palette::accent_line;

// The fill keeps its position and height and only its width follows the value, a fraction of the
// track: 0.25 gives 0.25 * 456 = 114 points.
void set_progress_width(AppDelegateState& s) {
  platform::Box* fill = s.connection_progress.get();
  if (!fill) return;
  platform::Rect f = fill->frame();
  f.width = s.connection_progress_value * kTrack;
  fill->set_frame(f);
}

// The field is cleared so that show_connection_progress, which creates a timer only when it finds
// none, can start a fresh one. deleteLater leaves the destruction to the event loop, so a timeout
// still being delivered does not lose its timer.
void stop_progress_timer(AppDelegateState& s) {
  if (QTimer* timer = s.connection_progress_timer.data()) {
    timer->stop();
    timer->deleteLater();
  }
  s.connection_progress_timer = nullptr;
}

// Target and ceiling go back to zero together with the value; otherwise the next tick of a running
// timer would make the emptied bar climb towards the old goal.
void reset_progress(AppDelegateState& s) {
  if (s.connection_progress) s.connection_progress->set_fill(kAccent);
  s.connection_progress_value = s.connection_progress_target = s.connection_progress_ceiling = 0;
  set_progress_width(s);
}

}  // namespace

// The flags of the previous attempt are cleared before anything is shown or sent: a leftover
// user_cancelled would make apply_stage hide the new attempt's stages, and a leftover
// offline_shown would make the CANCEL button start another connection.
void AppDelegate::start_connection() {
  AppDelegateState& s = *state_;
  s.connection_error_shown = false;
  s.offline_shown = false;
  s.user_cancelled = false;
  s.disconnect_expected = false;
  if (s.connection_title) s.connection_title->set_text(QStringLiteral("GETTING READY"));
  if (s.connection_detail) {
    s.connection_detail->set_text(QStringLiteral("Starting the connection."));
    s.connection_detail->set_text_color(palette::secondary_text);
    s.connection_detail->setToolTip(QString());
  }
  reset_progress(s);
  dismiss_transient_ui();
  show_connection_progress();
  send_command(connection::ClientCommand::Connect{open_channel_keys()});
}

// May be called again while the overlay is up: the panel is presented only if hidden and the timer
// created only if there is none. The button goes back to CANCEL on every call that finds the
// views, so a caller wanting another title sets it afterwards.
void AppDelegate::show_connection_progress() {
  AppDelegateState& s = *state_;
  const OverlayViews& o = s.overlay(OverlayKind::Connection);
  if (!o.overlay || !o.dimmer || !o.modal) return;
  if (o.overlay->hidden()) present_overlay(OverlayKind::Connection, false);
  if (!s.connection_progress_timer) {
    auto* timer = new QTimer(this);
    // Integer division makes this 16 ms, slightly more than 60 ticks a second.
    timer->setInterval(1000 / 60);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, this,
                     [this] { perform(Action::advanceConnectionProgress, nullptr); });
    timer->start();
    s.connection_progress_timer = timer;
  }
  if (PointerButton* button = s.connection_button.get()) {
    button->set_title(QStringLiteral("CANCEL"));
    button->set_hidden(false);
  }
}

// Shows a resting state on the same overlay that displays progress. The timer may keep running,
// but with value, target and ceiling all at zero its ticks change nothing.
void AppDelegate::show_connection_state(const QString& title, const QString& detail) {
  AppDelegateState& s = *state_;
  s.offline_shown = true;
  s.connection_error_shown = false;
  dismiss_transient_ui();
  show_connection_progress();
  if (s.connection_step) s.connection_step->set_text(QString());
  if (s.connection_title) s.connection_title->set_text(title);
  if (s.connection_detail) {
    s.connection_detail->set_text(detail);
    s.connection_detail->setToolTip(QString());
  }
  reset_progress(s);
  // Has to follow show_connection_progress, which has just set the title to CANCEL.
  if (PointerButton* button = s.connection_button.get()) button->set_title(QStringLiteral("RECONNECT"));
}

void AppDelegate::advanceConnectionProgress(platform::View*) {
  AppDelegateState& s = *state_;
  double& p = s.connection_progress_value;
  const double step = 1.0 / kTrack;
  // Up to the target the bar covers 18% of the remaining distance per tick: from 0 to a target of
  // 0.5 it goes to 0.09, then to 0.1638. Within one point (1/456) it snaps to the target. After
  // that it creeps towards the ceiling by 2.2% per tick, so it still moves while a stage takes
  // long.
  if (s.connection_progress_target - p > step)
    p += (s.connection_progress_target - p) * 0.18;
  else if (s.connection_progress_target > p)
    p = s.connection_progress_target;
  else if (s.connection_progress_ceiling - p > step)
    p += (s.connection_progress_ceiling - p) * 0.022;
  else
    return;
  set_progress_width(s);
}

void AppDelegate::finishConnectionTransition(platform::View*) {
  AppDelegateState& s = *state_;
  const OverlayViews& o = s.overlay(OverlayKind::Connection);
  // This runs 900 ms after the Connected stage, and the connection may have ended meanwhile; the
  // overlay then has to stay.
  if (s.stage != connection::ConnectionStage::Connected || !o.overlay || !o.dimmer || !o.modal) return;
  stop_progress_timer(s);
  dismiss_overlay(OverlayKind::Connection, false);
}

void AppDelegate::cancelConnection(platform::View*) {
  AppDelegateState& s = *state_;
  // On a final state the button reads RECONNECT.
  if (s.offline_shown || s.connection_error_shown) {
    start_connection();
    return;
  }
  // Both flags are set before the command goes out: the network thread may still report stages of
  // the cancelled attempt, and apply_stage hides them as long as user_cancelled holds. The offline
  // state is shown at once, without waiting for the thread's answer.
  s.user_cancelled = true;
  s.disconnect_expected = true;
  send_command(connection::ClientCommand::Disconnect{});
  show_connection_state(QStringLiteral("NOT CONNECTED"),
                        QStringLiteral("You're offline. Reconnect whenever you're ready."));
}

void AppDelegate::show_disconnect_warning(const QString& reason) {
  AppDelegateState& s = *state_;
  const OverlayViews& o = s.overlay(OverlayKind::DisconnectWarning);
  if (!o.modal || !o.overlay || !o.dimmer) return;
  dismiss_transient_ui();
  // While this is set, apply_stage and apply_failure do not put the offline state up as well. It
  // stays false if the views are missing, because nothing was shown.
  s.disconnect_warning_shown = true;
  if (s.disconnect_warning_detail) {
    s.disconnect_warning_detail->set_text(
        QStringLiteral("The connection to Battle.net was lost. Reconnect or quit Valtrice."));
    s.disconnect_warning_detail->setToolTip(reason);
  }
  present_overlay(OverlayKind::DisconnectWarning, true);
}

// Stops the progress timer too, so a caller that wants a moving bar calls show_connection_progress
// afterwards, as the SigningIn stage does.
void AppDelegate::hide_disconnect_warning() {
  AppDelegateState& s = *state_;
  const OverlayViews& o = s.overlay(OverlayKind::DisconnectWarning);
  if (!o.modal || !o.overlay || !o.dimmer) return;
  s.disconnect_warning_shown = false;
  stop_progress_timer(s);
  dismiss_overlay(OverlayKind::DisconnectWarning, true);
}

void AppDelegate::reconnectAfterDisconnect(platform::View*) {
  hide_disconnect_warning();
  start_connection();
}

void AppDelegate::quitAfterDisconnect(platform::View*) {
  // Set first so that an Offline stage arriving during the shutdown does not raise the
  // lost-connection warning.
  state_->disconnect_expected = true;
  send_command(connection::ClientCommand::Shutdown{});
  QCoreApplication::quit();
}

}  // namespace app::desktop
