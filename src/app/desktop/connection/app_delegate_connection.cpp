// The connection overlay and the disconnect warning: starting a connection,
// the stages of a sign-in with their progress bar, errors, the offline
// state, cancelling, and the lost-connection warning.
#include <QCoreApplication>
#include <QTimer>

#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/connection/connection_presentation.hpp"
#include "app/desktop/controls/palette.hpp"
#include "app/desktop/controls/pointer_button.hpp"
#include "app/platform/animation.hpp"

namespace app::desktop {

using connection::ConnectionStage;

namespace {

const platform::Color kNeutral = palette::primary_text;
const platform::Color kProgressBlue = palette::accent_line;
// Shared by the title and the bar's fill, so both turn green together once a stage's row is marked
// connected.
const platform::Color kConnectedGreen{0.28, 0.82, 0.52, 1};
const platform::Color kErrorRed{0.95, 0.44, 0.36, 1};

// Copies the bar's computed width into the fill's frame and keeps its position and height.
// Changing connection_progress_bar does not touch the view by itself, so a change is seen only
// after this call.
void show_progress_width(AppDelegateState& s) {
  platform::Box* fill = s.connection_progress.get();
  if (!fill) return;
  platform::Rect f = fill->frame();
  f.width = s.connection_progress_bar.width();
  fill->set_frame(f);
}

// Back to an empty blue bar.
void reset_progress(AppDelegateState& s) {
  // The fill may still be red from an error or green from a finished sign-in, so the colour goes
  // back together with the width.
  if (s.connection_progress) s.connection_progress->set_fill(kProgressBlue);
  s.connection_progress_bar.reset();
  show_progress_width(s);
}

void stop_progress_timer(AppDelegateState& s) {
  if (QTimer* timer = s.connection_progress_timer.data()) {
    timer->stop();
    timer->deleteLater();
  }
  // deleteLater leaves the object alive until the event loop runs again. Clearing the pointer now
  // lets a show_connection_progress in the same turn see that no timer runs and start a new one.
  s.connection_progress_timer = nullptr;
}

// Unhides the button as well as naming it, because the connected stage hides it and a later state
// needs it back.
void set_button(AppDelegateState& s, const QString& title) {
  if (PointerButton* button = s.connection_button.get()) {
    button->set_title(title);
    button->set_hidden(false);
  }
}

}  // namespace

// Both shown flags are cleared first because cancelConnection reads them: with either still set, a
// press on CANCEL would start another connection instead of calling this one off.
void AppDelegate::start_connection() {
  AppDelegateState& s = *state_;
  s.connection_error_shown = false;
  s.offline_shown = false;
  s.disconnect_expected = false;
  show_connection_starting();
  // A Connect the network thread can no longer take asks for no session.
  if (send_command(connection::ClientCommand::Connect{open_channel_keys(), false})) s.sessions.connect_sent();
}

void AppDelegate::show_connection_starting() {
  AppDelegateState& s = *state_;
  if (platform::Label* title = s.connection_title.get()) {
    title->set_text(QStringLiteral("GETTING READY"));
    title->set_text_color(kNeutral);
  }
  if (platform::Label* detail = s.connection_detail.get()) {
    detail->set_text(QStringLiteral("Starting the connection."));
    detail->set_tool_tip(QString());
  }
  reset_progress(s);
  dismiss_transient_ui();
  show_connection_progress();
}

// The timer is stopped even when the overlay is already hidden; only the dismissal depends on its
// being up.
void AppDelegate::withdraw_connection_overlay() {
  AppDelegateState& s = *state_;
  const OverlayViews& o = s.overlay(OverlayKind::Connection);
  if (!o.overlay || !o.dimmer || !o.modal) return;
  stop_progress_timer(s);
  if (!o.overlay->hidden()) dismiss_overlay(OverlayKind::Connection, false);
}

// Can be called again while the overlay is up: it presents only a hidden overlay and creates a
// timer only when none is kept. The button goes back to CANCEL on each call, so a caller that
// wants RECONNECT must set it afterwards.
void AppDelegate::show_connection_progress() {
  AppDelegateState& s = *state_;
  const OverlayViews& o = s.overlay(OverlayKind::Connection);
  if (!o.overlay || !o.dimmer || !o.modal) return;
  if (o.overlay->hidden()) present_overlay(OverlayKind::Connection, false);
  if (!s.connection_progress_timer) {
    auto* timer = new QTimer(this);
    // Integer division gives 16 ms, a little over 60 steps a second. The precise type keeps Qt
    // from shifting such short intervals as it may with its default coarse timers.
    timer->setInterval(1000 / 60);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, this, [this] { perform(Action::advanceConnectionProgress, nullptr); });
    timer->start();
    s.connection_progress_timer = timer;
  }
  set_button(s, QStringLiteral("CANCEL"));
}

void AppDelegate::show_connection_state(const QString& title, const QString& detail) {
  AppDelegateState& s = *state_;
  s.connection_error_shown = false;
  // This flag is what makes the next press of the button reconnect, since cancelConnection goes by
  // the flags and not by the button's title.
  s.offline_shown = true;
  dismiss_transient_ui();
  show_connection_progress();
  if (s.connection_step) s.connection_step->set_text(QString());
  if (platform::Label* label = s.connection_title.get()) {
    label->set_text(title);
    label->set_text_color(kNeutral);
  }
  if (platform::Label* label = s.connection_detail.get()) {
    label->set_text(detail);
    label->set_tool_tip(QString());
  }
  reset_progress(s);
  // Has to come after show_connection_progress, which has just set the button to CANCEL.
  set_button(s, QStringLiteral("RECONNECT"));
}

void AppDelegate::present_connection_stage(ConnectionStage stage) {
  AppDelegateState& s = *state_;
  const std::optional<StagePresentation> row = stage_presentation(stage);
  // A stage with no row to present leaves the overlay exactly as it was.
  if (!row) return;
  if (s.connection_step) s.connection_step->set_text(QString::fromStdString(step_text(stage)));
  if (platform::Label* title = s.connection_title.get()) {
    title->set_text(QString::fromUtf8(row->title));
    title->set_text_color(row->connected ? kConnectedGreen : kNeutral);
    // The alpha is lowered first so that the animation to 1.0 has a distance to cover; from full
    // alpha nothing would be seen to change.
    title->set_alpha(0.55);
    platform::animate_alpha(title, 1.0, 0.18);
  }
  if (platform::Label* detail = s.connection_detail.get()) {
    detail->set_text(QString::fromUtf8(row->detail));
    detail->set_alpha(0.62);
    platform::animate_alpha(detail, 1.0, 0.18);
  }
  if (s.connection_progress) s.connection_progress->set_fill(row->connected ? kConnectedGreen : kProgressBlue);
  s.connection_progress_bar.enter(*row);
  if (row->connected) {
    // Other stages leave the width to the timer's next steps. The connected one is drawn at once,
    // so it does not depend on another tick.
    show_progress_width(s);
    if (s.connection_button) s.connection_button->set_hidden(true);
  }
}

// Draws the error only. The caller has to bring the overlay up beforehand and set
// connection_error_shown, without which a press on RECONNECT would be taken as a cancel.
void AppDelegate::present_connection_error(const std::string& text) {
  AppDelegateState& s = *state_;
  if (platform::Label* title = s.connection_title.get()) {
    title->set_text(QStringLiteral("COULDN’T CONNECT"));
    title->set_text_color(kErrorRed);
  }
  if (platform::Label* detail = s.connection_detail.get()) {
    detail->set_text(QString::fromStdString(connection_error_summary(text)));
    detail->set_tool_tip(QString::fromStdString(text));
  }
  if (s.connection_step) s.connection_step->set_text(QString());
  // Unlike reset_progress, this does not empty the bar: the red fill keeps the width last drawn.
  s.connection_progress_bar.freeze();
  if (s.connection_progress) s.connection_progress->set_fill(kErrorRed);
  set_button(s, QStringLiteral("RECONNECT"));
}

void AppDelegate::advanceConnectionProgress(platform::View*) {
  AppDelegateState& s = *state_;
  // The frame is written only when the step reports a change, so ticks that move nothing cost no
  // layout work.
  if (s.connection_progress_bar.advance()) show_progress_width(s);
}

void AppDelegate::finishConnectionTransition(platform::View*) {
  AppDelegateState& s = *state_;
  const OverlayViews& o = s.overlay(OverlayKind::Connection);
  // The connection may have dropped within the 0.9 seconds, or the overlay
  // may show a cancelled sign-in instead of "CONNECTED".
  if (!s.model.connected() || s.offline_shown || s.connection_error_shown) return;
  if (!o.overlay || !o.dimmer || !o.modal) return;
  // After a successful sign-in the bar's timer may still be running, as present_connection_stage
  // does not stop it.
  stop_progress_timer(s);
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
  // Sets offline_shown, so a second press takes the reconnect branch above rather than sending
  // another Disconnect.
  show_connection_state(QStringLiteral("NOT CONNECTED"),
                        QStringLiteral("You're offline. Reconnect whenever you're ready."));
}

void AppDelegate::show_disconnect_warning(const QString& reason) {
  AppDelegateState& s = *state_;
  const OverlayViews& o = s.overlay(OverlayKind::DisconnectWarning);
  // Returning before the flag is set keeps disconnect_warning_shown from being raised for a panel
  // that was not built.
  if (!o.modal || !o.overlay || !o.dimmer) return;
  dismiss_transient_ui();
  s.disconnect_warning_shown = true;
  if (s.disconnect_warning_detail) {
    s.disconnect_warning_detail->set_text(
        QStringLiteral("The connection to Battle.net was lost. Reconnect or quit Valtrice."));
    s.disconnect_warning_detail->set_tool_tip(reason);
  }
  present_overlay(OverlayKind::DisconnectWarning, true);
}

void AppDelegate::hide_disconnect_warning() {
  AppDelegateState& s = *state_;
  const OverlayViews& o = s.overlay(OverlayKind::DisconnectWarning);
  if (!o.modal || !o.overlay || !o.dimmer) return;
  s.disconnect_warning_shown = false;
  // This is the connection overlay's timer, not one of the warning's own. A caller that wants a
  // moving bar must start it again afterwards.
  stop_progress_timer(s);
  dismiss_overlay(OverlayKind::DisconnectWarning, true);
}

void AppDelegate::reconnectAfterDisconnect(platform::View*) {
  // Hiding comes first because it stops the progress timer; the other way round it would stop the
  // one start_connection had just created.
  hide_disconnect_warning();
  start_connection();
}

void AppDelegate::quitAfterDisconnect(platform::View*) {
  // Set before Shutdown goes out, so that the end of the session already counts as expected when
  // it is reported.
  state_->disconnect_expected = true;
  send_command(connection::ClientCommand::Shutdown{});
  QCoreApplication::quit();
}

}  // namespace app::desktop
