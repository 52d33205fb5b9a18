/*
 * Turns the updater's JSON events into the stage and texts of the update panel, and the panel's
 * buttons into calls on the updater. Events enter through receive_event, which applies them first
 * and then lets the launch listener claim them; an unclaimed one that counts as shown opens the
 * hidden panel. A check runs start_check before check, so the panel has left its old stage when
 * the updater is asked. The panel must be built before events or checks have any effect here, and
 * the updater handle is null while no updater runs.
 */
#include "app/desktop/update/update_controller.hpp"

#include <utility>

#include "app/desktop/controls/version.hpp"
#include "app/desktop/overlays/overlay_controller.hpp"

namespace app::desktop {
namespace {

QString qt(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

}  // namespace

UpdatePanelController::UpdatePanelController(std::unique_ptr<Updater> bridge, OverlayController& overlays,
                                             UpdateListener& listener)
    : bridge_(std::move(bridge)), overlays_(overlays), listener_(listener) {}

// The body runs before the members are destroyed, so bridge_ is still there to take the handle
// back.
UpdatePanelController::~UpdatePanelController() { release_updater(); }

bool UpdatePanelController::create_updater(std::weak_ptr<update_bridge::UpdateEventSink> sink) {
  // The handle is set only once create returns, so an "error" event sent from inside the call
  // still finds it null and apply_event keeps its reason.
  updater = bridge_->create(std::move(sink));
  return updater != nullptr;
}

void UpdatePanelController::release_updater() {
  // The handle is cleared before destroy runs, so a second release, such as the destructor's after
  // an explicit one, finds nothing to do.
  if (updater) bridge_->destroy(std::exchange(updater, nullptr));
}

bool UpdatePanelController::apply_event(std::string_view json) {
  if (!update_ui) return false;
  // Before an updater exists, an "error" says why it cannot start.
  if (!updater && update_bridge::update_event_kind(json) == "error") {
    const auto outcome = update_bridge::read_update_event(json);
    if (outcome.notes) updater_unavailable = outcome.notes->text;
  }
  UpdateUi& ui = *update_ui;
  const update_bridge::UpdateEventOutcome outcome = update_bridge::read_update_event(json);
  if (outcome.headline && ui.headline) ui.headline->set_text(qt(*outcome.headline));
  if (outcome.summary && ui.summary) ui.summary->set_text(qt(*outcome.summary));
  if (outcome.notes) render_release_notes(ui.notes, outcome.notes->text, outcome.notes->format);
  // The stage is stored before the render, which draws from it; a look with its own headline or
  // summary replaces the event's.
  if (outcome.state) ui.stage = *outcome.state;
  if (outcome.render) render_update_state(ui);
  return outcome.shown;
}

// Needs a built panel: both callers here test update_ui first.
bool UpdatePanelController::start_check() {
  UpdateUi& ui = *update_ui;
  if (!updater && !updater_unavailable.empty()) {
    // Without an updater a check would never end, and no retry can start
    // one: the panel says why there is none, and only that.
    ui.stage = UpdateState{UpdateState::Error{}};
    render_release_notes(ui.notes, updater_unavailable, "plain-text");
    render_update_look(ui, update_bridge::no_updater_look(application_version()));
    return false;
  }
  ui.stage = UpdateState{UpdateState::Checking{}};
  render_update_state(ui);
  return updater != nullptr;
}

void UpdatePanelController::check() {
  if (updater) bridge_->check(updater);
}

void UpdatePanelController::dismiss() {
  if (updater) bridge_->dismiss(updater);
}

void UpdatePanelController::perform_primary() {
  if (!update_ui) return;
  switch (update_bridge::primary_step(update_ui->stage.stage())) {
    case update_bridge::PrimaryStep::Nothing: break;
    case update_bridge::PrimaryStep::StartCheck:
      if (start_check()) check();
      break;
    case update_bridge::PrimaryStep::Install:
      if (updater) bridge_->primary_action(updater);
      break;
  }
}

bool UpdatePanelController::panel_hidden() const {
  return update_ui && update_ui->overlay && update_ui->overlay->hidden();
}

void UpdatePanelController::receive_event(std::string_view json) {
  if (!update_ui) return;
  const std::optional<std::string> kind = update_bridge::update_event_kind(json);
  // Applied even when the launch check takes the event, so a panel opened later already shows it.
  const bool shown = apply_event(json);
  if (listener_.launch_check_took(kind)) return;
  if (shown && panel_hidden()) overlays_.present(OverlayKind::Update, false);
}

void UpdatePanelController::show_software_update() {
  if (overlays_.any_visible() || !update_ui) return;
  // The stage changes before the panel is presented, and the check starts last, once the panel was
  // asked to open.
  const bool start = start_check();
  overlays_.present(OverlayKind::Update, false);
  if (start) check();
}

void UpdatePanelController::close_software_update() {
  if (!update_ui) return;
  dismiss();
  overlays_.dismiss(OverlayKind::Update, false);
  listener_.update_panel_closed();
}

}  // namespace app::desktop
