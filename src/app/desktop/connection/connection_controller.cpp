#include "app/desktop/connection/connection_controller.hpp"

#include "app/desktop/controls/palette.hpp"
#include "app/platform/animation.hpp"

namespace app::desktop {

using connection::ConnectionStage;

namespace {

const platform::Color kNeutral = palette::primary_text;
const platform::Color kProgressBlue = palette::accent_line;
const platform::Color kConnectedGreen{0.28, 0.82, 0.52, 1};
const platform::Color kErrorRed{0.95, 0.44, 0.36, 1};

}  // namespace

void ConnectionController::show_progress_width() {
  platform::Box* fill = connection_progress.get();
  if (!fill) return;
  platform::Rect f = fill->frame();
  f.width = connection_progress_bar.width();
  fill->set_frame(f);
}

void ConnectionController::reset_progress() {
  if (connection_progress) connection_progress->set_fill(kProgressBlue);
  connection_progress_bar.reset();
  show_progress_width();
}

void ConnectionController::show_starting() {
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

void ConnectionController::show_state(const QString& title, const QString& detail) {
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
    title->set_alpha(0.55);
    platform::animate_alpha(title, 1.0, 0.18);
  }
  if (platform::Label* detail = connection_detail.get()) {
    detail->set_text(QString::fromUtf8(row->detail));
    detail->set_alpha(0.62);
    platform::animate_alpha(detail, 1.0, 0.18);
  }
  if (connection_progress) connection_progress->set_fill(row->connected ? kConnectedGreen : kProgressBlue);
  connection_progress_bar.enter(*row);
  if (row->connected) {
    show_progress_width();
    hide_button();
  }
}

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
  connection_progress_bar.freeze();
  if (connection_progress) connection_progress->set_fill(kErrorRed);
  show_button(QStringLiteral("RECONNECT"));
}

void ConnectionController::set_detail_tool_tip(const QString& text) {
  if (connection_detail) connection_detail->set_tool_tip(text);
}

void ConnectionController::show_button(const QString& title) {
  if (PointerButton* button = connection_button.get()) {
    button->set_title(title);
    button->set_hidden(false);
  }
}

void ConnectionController::hide_button() {
  if (connection_button) connection_button->set_hidden(true);
}

void ConnectionController::start_progress(QObject* owner, std::function<void()> tick) {
  if (connection_progress_timer) return;
  auto* timer = new QTimer(owner);
  timer->setInterval(1000 / 60);
  timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer, &QTimer::timeout, owner, std::move(tick));
  timer->start();
  connection_progress_timer = timer;
}

void ConnectionController::stop_progress() {
  if (QTimer* timer = connection_progress_timer.data()) {
    timer->stop();
    timer->deleteLater();
  }
  connection_progress_timer = nullptr;
}

void ConnectionController::advance_progress() {
  if (connection_progress_bar.advance()) show_progress_width();
}

void ConnectionController::show_warning(const QString& reason) {
  if (!disconnect_warning_detail) return;
  disconnect_warning_detail->set_text(
      QStringLiteral("The connection to Battle.net was lost. Reconnect or quit Valtrice."));
  disconnect_warning_detail->set_tool_tip(reason);
}

}  // namespace app::desktop
