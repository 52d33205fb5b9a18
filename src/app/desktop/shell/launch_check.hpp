#pragma once

#include <QObject>

#include <memory>
#include <optional>
#include <string>

#include "app/desktop/update/update_controller.hpp"

namespace update_bridge {
struct UpdateEventSink;
}

namespace app::desktop {

struct AppDelegateState;
class ConnectionController;
class OverlayController;

// The launch's silent update check, which the first connection waits for:
// until the updater has answered, the check's time is up, or the panel it
// offered has closed. Whether it runs is `state`'s (launch_check_running);
// the connection it holds is `connection`'s first one. Main thread only.
class LaunchCheck : public UpdateListener {
 public:
  LaunchCheck(AppDelegateState& state, ConnectionController& connection, UpdatePanelController& update,
              OverlayController& overlays)
      : state_(state), connection_(connection), update_(update), overlays_(overlays) {}

  // Creates the updater, which reports through `sink`, and starts the
  // check, whose time limit runs on `context`; without an updater the
  // connection starts at once.
  void start(QObject* context, const std::shared_ptr<update_bridge::UpdateEventSink>& sink);
  // What an update event of `kind` (none when the event has no text
  // "kind") does to the first connection while the check runs.
  void continue_with(const std::optional<std::string>& kind);
  // The check has had its time: it is called off, and the first connection
  // starts unless an update was offered.
  void end_at_limit();

  // While the check runs, the update events are its own.
  bool launch_check_took(const std::optional<std::string>& kind) override;
  // A first connection held for the offered update starts.
  void update_panel_closed() override;

 private:
  AppDelegateState& state_;
  ConnectionController& connection_;
  UpdatePanelController& update_;
  OverlayController& overlays_;
};

}  // namespace app::desktop
