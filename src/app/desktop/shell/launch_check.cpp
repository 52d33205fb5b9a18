#include "app/desktop/shell/launch_check.hpp"

#include <QTimer>

#include "app/desktop/connection/connection_controller.hpp"
#include "app/desktop/model/fatal.hpp"
#include "app/desktop/overlays/overlay_controller.hpp"
#include "app/desktop/shell/app_delegate_state.hpp"

namespace app::desktop {

void LaunchCheck::start(QObject* context, const std::shared_ptr<update_bridge::UpdateEventSink>& sink) {
  AppDelegateState& s = state_;
  if (!update_.update_ui) fatal("update UI is built before the startup check");
  s.launch_check_running = true;
  // An updater that cannot start reports an "error" event from inside this
  // call, which already ends the check and starts the connection.
  if (update_.create_updater(sink)) {
    (void)update_.start_check();
    // The user sees the connection coming from the first moment, however
    // long the feed takes, and the feed gets a few seconds at most.
    if (s.launch_check_running && connection_.first_connection_pending()) connection_.show_starting();
    QTimer::singleShot(s.launch_check_limit, context, [this] { end_at_limit(); });
    update_.check();
    return;
  }
  s.launch_check_running = false;
  if (connection_.take_first_connection()) connection_.start_connection();
}

void LaunchCheck::continue_with(const std::optional<std::string>& kind) {
  AppDelegateState& s = state_;
  if (!s.launch_check_running) return;
  if (kind == "checking" || kind == "notes" || kind == "focus") return;
  s.launch_check_running = false;
  if (kind == "available") {
    // The connection waits until the user closes the panel, which must not
    // lie under the connection overlay meanwhile.
    if (connection_.first_connection_pending()) connection_.withdraw_overlay();
    if (update_.panel_hidden()) overlays_.present(OverlayKind::Update, false);
    return;
  }
  if (connection_.take_first_connection()) connection_.start_connection();
}

bool LaunchCheck::launch_check_took(const std::optional<std::string>& kind) {
  if (!state_.launch_check_running) return false;
  continue_with(kind);
  return true;
}

void LaunchCheck::update_panel_closed() {
  if (!connection_.take_first_connection()) return;
  state_.launch_check_running = false;
  connection_.start_connection();
}

void LaunchCheck::end_at_limit() {
  AppDelegateState& s = state_;
  if (!s.launch_check_running) return;
  // Calling the check off may end it at once with its "dismissed" event,
  // which starts the connection.
  update_.dismiss();
  if (!s.launch_check_running) return;
  s.launch_check_running = false;
  if (connection_.take_first_connection()) connection_.start_connection();
}

}  // namespace app::desktop
