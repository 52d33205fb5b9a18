// What the connection overlay and the disconnect warning show: the texts,
// colours and progress bar of each state, drawn into the area's own views.
#include "app/desktop/connection/connection_controller.hpp"

#include "app/desktop/controls/palette.hpp"
#include "app/desktop/controls/window_actions.hpp"
#include "app/desktop/overlays/overlay_controller.hpp"
#include "app/platform/animation.hpp"

namespace app::desktop {

using connection::ConnectionStage;

namespace {

const platform::Color kNeutral = palette::primary_text;
const platform::Color kProgressBlue = palette::accent_line;
const platform::Color kConnectedGreen{0.28, 0.82, 0.52, 1};
const platform::Color kErrorRed{0.95, 0.44, 0.36, 1};

}  // namespace

// Keeps references to all nine arguments, so each must outlive the controller. No views exist yet:
// the pieces are filled when the panels are built, which is why the drawing methods test them
// first.
ConnectionController::ConnectionController(WindowActions& actions, ChatWindowModel& model, ChangeDispatcher& changes,
                                           OverlayController& overlays, connection::CommandSender& commands,
                                           const TimeFormatter& clock, ConnectionListener& listener, WebLogins& logins,
                                           SignOutWatch& sign_out)
    : actions_(actions),
      model_(model),
      changes_(changes),
      overlays_(overlays),
      commands_(commands),
      clock_(clock),
      listener_(listener),
      logins_(logins),
      sign_out_(sign_out) {}

bool ConnectionController::overlay_built() const {
  const OverlayViews& o = overlays_.views(OverlayKind::Connection);
  return o.overlay && o.dimmer && o.modal;
}

// An overlay being dismissed may not be hidden yet, so closing is tested too; otherwise a finished
// sign-in would still count as connecting while its overlay goes away.
bool ConnectionController::connecting() const {
  const OverlayViews& o = overlays_.views(OverlayKind::Connection);
  return o.overlay && !o.overlay->hidden() && !o.closing && !error_shown_ && !offline_shown_;
}

bool ConnectionController::warning_built() const {
  const OverlayViews& o = overlays_.views(OverlayKind::DisconnectWarning);
  return o.overlay && o.dimmer && o.modal;
}

// The texts are drawn before the overlay is presented, so it does not open on those of the last
// attempt. The error and offline flags are left alone; start_connection clears them before it
// calls this.
void ConnectionController::show_starting() {
  draw_starting();
  listener_.dismiss_transient_ui();
  show_progress();
}

void ConnectionController::withdraw_overlay() {
  if (!overlay_built()) return;
  // Runs before the hidden test, so a timer left behind a hidden overlay is stopped too.
  stop_progress();
  if (!overlays_.views(OverlayKind::Connection).overlay->hidden()) overlays_.dismiss(OverlayKind::Connection, false);
}

// Repeated calls are expected: start_connection gets here through show_starting, and the SigningIn
// stage calls it again. The second call finds the overlay up and the timer running, and only sets
// the button.
void ConnectionController::show_progress() {
  if (!overlay_built()) return;
  if (overlays_.views(OverlayKind::Connection).overlay->hidden()) overlays_.present(OverlayKind::Connection, false);
  start_progress();
  show_button(QStringLiteral("CANCEL"));
}

void ConnectionController::show_offline(const QString& title, const QString& detail) {
  error_shown_ = false;
  // press_overlay_button reads this flag to tell a reconnect from a cancel, so it must be set
  // whenever the button reads RECONNECT for an offline state.
  offline_shown_ = true;
  listener_.dismiss_transient_ui();
  show_progress();
  draw_offline(title, detail);
  // show_progress has just titled the button CANCEL, so this has to follow it.
  show_button(QStringLiteral("RECONNECT"));
}

void ConnectionController::show_disconnect_warning(const QString& reason) {
  if (!warning_built()) return;
  listener_.dismiss_transient_ui();
  // Set only once the panel is known to be built. While it is true,
  // show_not_connected_unless_shown draws no offline state.
  warning_shown_ = true;
  if (disconnect_warning_detail) {
    disconnect_warning_detail->set_text(
        QStringLiteral("The connection to Battle.net was lost. Reconnect or quit Valtrice."));
    disconnect_warning_detail->set_tool_tip(reason);
  }
  overlays_.present(OverlayKind::DisconnectWarning, true);
}

void ConnectionController::hide_disconnect_warning() {
  if (!warning_built()) return;
  warning_shown_ = false;
  // The timer belongs to the connection overlay's bar. At SigningIn apply_stage therefore calls
  // show_progress after this method, which starts the bar again.
  stop_progress();
  overlays_.dismiss(OverlayKind::DisconnectWarning, true);
}

// Only the width changes; the frame is read first so that position and height are kept.
void ConnectionController::show_progress_width() {
  platform::Box* fill = connection_progress.get();
  if (!fill) return;
  platform::Rect f = fill->frame();
  f.width = progress_.width();
  fill->set_frame(f);
}

// The order matters: the width is drawn from progress_, so it must be reset before the fill is
// resized.
void ConnectionController::reset_progress() {
  if (connection_progress) connection_progress->set_fill(kProgressBlue);
  progress_.reset();
  show_progress_width();
}

void ConnectionController::draw_starting() {
  if (platform::Label* title = connection_title.get()) {
    title->set_text(QStringLiteral("GETTING READY"));
    title->set_text_color(kNeutral);
  }
  if (platform::Label* detail = connection_detail.get()) {
    detail->set_text(QStringLiteral("Starting the connection."));
    detail->set_tool_tip(QString());
  }
  reset_progress();
}

// Leaves the button and the flags to show_offline. The step text is emptied because no stage is
// under way.
void ConnectionController::draw_offline(const QString& title, const QString& detail) {
  if (connection_step) connection_step->set_text(QString());
  if (platform::Label* label = connection_title.get()) {
    label->set_text(title);
    label->set_text_color(kNeutral);
  }
  if (platform::Label* label = connection_detail.get()) {
    label->set_text(detail);
    label->set_tool_tip(QString());
  }
  reset_progress();
}

void ConnectionController::present_stage(ConnectionStage stage) {
  const std::optional<StagePresentation> row = stage_presentation(stage);
  if (!row) return;
  if (connection_step) connection_step->set_text(QString::fromStdString(step_text(stage)));
  if (platform::Label* title = connection_title.get()) {
    title->set_text(QString::fromUtf8(row->title));
    title->set_text_color(row->connected ? kConnectedGreen : kNeutral);
    // Starting below full alpha gives the animation to 1.0 something to show each time the text
    // changes.
    title->set_alpha(0.55);
    platform::animate_alpha(title, 1.0, 0.18);
  }
  if (platform::Label* detail = connection_detail.get()) {
    detail->set_text(QString::fromUtf8(row->detail));
    detail->set_alpha(0.62);
    platform::animate_alpha(detail, 1.0, 0.18);
  }
  if (connection_progress) connection_progress->set_fill(row->connected ? kConnectedGreen : kProgressBlue);
  progress_.enter(*row);
  if (row->connected) {
    // Cannot wait for a tick: on Connected, apply_stage goes on to hide_disconnect_warning, which
    // stops the timer when the warning is built, and the bar would stay at its last drawn width.
    show_progress_width();
    hide_button();
  }
}

// show_connection_error sets error_shown_ and calls show_progress before this. Called in the other
// order, show_progress would turn RECONNECT back into CANCEL.
void ConnectionController::present_error(const std::string& text) {
  if (platform::Label* title = connection_title.get()) {
    title->set_text(QStringLiteral("COULDN’T CONNECT"));
    title->set_text_color(kErrorRed);
  }
  if (platform::Label* detail = connection_detail.get()) {
    detail->set_text(QString::fromStdString(connection_error_summary(text)));
    detail->set_tool_tip(QString::fromStdString(text));
  }
  if (connection_step) connection_step->set_text(QString());
  // Keeps the bar from moving on while the timer still ticks; the timer itself is not stopped
  // here.
  progress_.freeze();
  if (connection_progress) connection_progress->set_fill(kErrorRed);
  show_button(QStringLiteral("RECONNECT"));
}

void ConnectionController::set_detail_tool_tip(const QString& text) {
  if (connection_detail) connection_detail->set_tool_tip(text);
}

// Also makes the button visible, undoing the hide_button of an earlier connected stage.
void ConnectionController::show_button(const QString& title) {
  if (PointerButton* button = connection_button.get()) {
    button->set_title(title);
    button->set_hidden(false);
  }
}

void ConnectionController::hide_button() {
  if (connection_button) connection_button->set_hidden(true);
}

void ConnectionController::start_progress() {
  // A second timer would step the same bar twice per interval and so double its speed.
  if (progress_timer_) return;
  // The window actions own the timer, but its callback uses this controller, which must therefore
  // exist for as long as the timer runs.
  auto* timer = new QTimer(&actions_);
  // 1000 / 60 is an integer division and gives 16 ms.
  timer->setInterval(1000 / 60);
  timer->setTimerType(Qt::PreciseTimer);
  // The bar is this area's own: its timer steps it without a round trip
  // through the window.
  QObject::connect(timer, &QTimer::timeout, &actions_, [this] { advance_progress(); });
  timer->start();
  progress_timer_ = timer;
}

void ConnectionController::stop_progress() {
  if (QTimer* timer = progress_timer_.data()) {
    timer->stop();
    timer->deleteLater();
  }
  // The object lives on until the event loop deletes it. Without this line start_progress, called
  // in the same turn, would take the stopped timer for a running one and return.
  progress_timer_ = nullptr;
}

void ConnectionController::advance_progress() {
  if (progress_.advance()) show_progress_width();
}

}  // namespace app::desktop
