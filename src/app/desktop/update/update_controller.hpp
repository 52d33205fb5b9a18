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

// What the launch does with the update panel: its check holds the first
// connection until the updater has answered, or until the panel it offered
// has closed. Main thread only.
class UpdateListener {
 public:
  virtual ~UpdateListener() = default;
  // An update event of `kind` (none when the event has no text "kind")
  // arrived: true when the launch check, still running, took it, so that
  // the event opens no panel.
  virtual bool launch_check_took(const std::optional<std::string>& kind) = 0;
  // The user closed the panel.
  virtual void update_panel_closed() = 0;
};

// The update panel and the updater behind it: owns the panel's views and
// stage (`update_ui`), the updater's handle and why none could be made.
// The panel opens and closes through `overlays`; the launch hears of its
// events and its closing through `listener`. Main thread only.
class UpdatePanelController {
 public:
  UpdatePanelController(std::unique_ptr<Updater> bridge, OverlayController& overlays, UpdateListener& listener);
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

  // One update event from the updater (a JSON text): applied to the panel,
  // then the launch check's, or it opens the panel when it counts as shown.
  void receive_event(std::string_view json);
  // "Check for Updates…": unless a panel is open, the panel opens on
  // Checking and a check starts when an updater runs.
  void show_software_update();
  // The panel closes and the updater lets the offer go; a connection the
  // launch held for the panel starts.
  void close_software_update();

  std::optional<UpdateUi> update_ui;
  // The updater's handle; none without an updater.
  update_bridge::UpdateController* updater = nullptr;
  // Why no updater could be created, as its "error" event said; empty
  // while an updater runs or none was tried (a preview).
  std::string updater_unavailable;

  Updater& bridge() { return *bridge_; }

 private:
  std::unique_ptr<Updater> bridge_;
  OverlayController& overlays_;
  UpdateListener& listener_;
};

}  // namespace app::desktop
