#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/desktop/update/update_ui.hpp"
#include "app/platform/view.hpp"
#include "app/desktop/update/updater.hpp"

namespace app::desktop {

class OverlayController;
class WindowActions;

// The update panel and the updater behind it: owns the panel's views and
// stage (`update_ui`), the updater's handle and why none could be made.
// Opening and closing the panel are the window's (it is an overlay); this
// draws the panel and talks to the updater. Main thread only.
class UpdatePanelController {
 public:
  explicit UpdatePanelController(std::unique_ptr<Updater> bridge);
  ~UpdatePanelController();
  UpdatePanelController(const UpdatePanelController&) = delete;
  UpdatePanelController& operator=(const UpdatePanelController&) = delete;

  // The panel, hidden, over `content`; its buttons reach `actions`.
  void build_update_panel(WindowActions& actions, OverlayController& overlays, platform::View* content);

  // Creates the updater, which reports through `sink`; true when one runs.
  // An updater that cannot start says why in an "error" event from inside
  // this call.
  bool create_updater(std::weak_ptr<update_bridge::UpdateEventSink> sink);
  // Releases the updater, once; nothing without one.
  void release_updater();
  bool has_updater() const { return updater != nullptr; }

  // Applies one update event (a JSON text) to the panel's stage and texts;
  // true when the event counts as shown (it may open the panel).
  bool apply_event(std::string_view json);
  // Turns the panel to Checking and says whether a check can start; with no
  // updater for a known reason it shows Error with that reason instead.
  bool start_check();
  // The updater's operations; each does nothing without an updater.
  void check();
  void dismiss();
  // The panel's primary button for the stage shown.
  void perform_primary();
  // The panel is built and not on screen.
  bool panel_hidden() const;

  std::optional<UpdateUi> update_ui;
  // The updater's handle; none without an updater.
  update_bridge::UpdateController* updater = nullptr;
  // Why no updater could be created, as its "error" event said; empty
  // while an updater runs or none was tried (a preview).
  std::string updater_unavailable;

  Updater& bridge() { return *bridge_; }

 private:
  std::unique_ptr<Updater> bridge_;
};

}  // namespace app::desktop
