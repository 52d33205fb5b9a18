// The update panel: update events, "Check for Updates…" and its buttons.
#include <QJsonDocument>
#include <QJsonObject>

#include "app/desktop/app_delegate.hpp"

namespace app::desktop {
namespace {

// The text "kind" of an event, or none when the event does not parse, is
// not an object or has no text "kind".
std::optional<std::string> event_kind(std::string_view json) {
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json.data(), qsizetype(json.size())));
  if (!doc.isObject()) return std::nullopt;
  const QJsonValue kind = doc.object().value(QStringLiteral("kind"));
  if (!kind.isString()) return std::nullopt;
  return kind.toString().toStdString();
}

}  // namespace

void render_update_state(UpdateUi&) {
  // The panel's texts per stage come with the update panel.
}

bool AppDelegate::apply_update_event(std::string_view json) {
  // The panel's texts follow the events once the update panel is filled
  // in; every event but "dismissed" counts as shown.
  return event_kind(json) != "dismissed";
}

void AppDelegate::valtriceSparkleEvent(std::string_view json) {
  AppDelegateState& s = *state_;
  if (!s.update_ui) return;
  const bool shown = apply_update_event(json);
  if (s.launch_check_running) {
    continue_launch_check(event_kind(json));
    return;
  }
  if (shown && s.update_ui->overlay && s.update_ui->overlay->hidden()) present_overlay(OverlayKind::Update, false);
}

void AppDelegate::showSoftwareUpdate(platform::View*) {
  AppDelegateState& s = *state_;
  if (any_overlay_visible() || !s.update_ui) return;
  s.update_ui->stage = UpdateState{UpdateState::Checking{}};
  render_update_state(*s.update_ui);
  present_overlay(OverlayKind::Update, false);
  if (s.updater) updater_->check(s.updater);
}

void AppDelegate::closeSoftwareUpdate(platform::View*) {
  AppDelegateState& s = *state_;
  if (!s.update_ui) return;
  if (s.updater) updater_->dismiss(s.updater);
  dismiss_overlay(OverlayKind::Update, false);
  if (std::exchange(s.connection_deferred, false)) {
    s.launch_check_running = false;
    start_connection();
  }
}

void AppDelegate::performSoftwareUpdatePrimary(platform::View*) {
  AppDelegateState& s = *state_;
  if (!s.update_ui) return;
  const UpdateState& stage = s.update_ui->stage;
  if (stage.is<UpdateState::Idle>() || stage.is<UpdateState::Current>() || stage.is<UpdateState::Error>()) {
    s.update_ui->stage = UpdateState{UpdateState::Checking{}};
    render_update_state(*s.update_ui);
    if (s.updater) updater_->check(s.updater);
  } else if (stage.is<UpdateState::Available>() || stage.is<UpdateState::Ready>()) {
    if (s.updater) updater_->primary_action(s.updater);
  }
}

}  // namespace app::desktop
