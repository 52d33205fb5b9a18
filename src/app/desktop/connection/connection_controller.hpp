#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <string>

#include "app/connection/connection_stage.hpp"
#include "app/desktop/connection/connection_presentation.hpp"
#include "app/desktop/controls/pointer_button.hpp"
#include "app/desktop/controls/piece.hpp"
#include "app/platform/box.hpp"
#include "app/platform/label.hpp"

namespace app::desktop {

class OverlayController;
class WindowActions;

// The connection overlay's texts, button and progress bar, and the
// disconnect warning's message: owns those views and the bar's animation,
// and draws what a stage, an error or an offline state says. Presenting
// and dismissing the two panels are the window's (they are overlays).
// Main thread only.
class ConnectionController {
 public:
  // The two panels, hidden, over `content`; their buttons reach `actions`
  // and `overlays` presents them.
  void build_connection_overlay(WindowActions& actions, OverlayController& overlays, platform::View* content);
  void build_disconnect_warning(WindowActions& actions, OverlayController& overlays, platform::View* content);

  // "GETTING READY" over an empty blue bar.
  void show_starting();
  // A state of its own (offline, signing out): title and detail, no step,
  // an empty blue bar.
  void show_state(const QString& title, const QString& detail);
  // A stage of the sign-in (1 to 5): its title, detail, step and progress;
  // "CONNECTED" fills the bar and hides the button.
  void present_stage(connection::ConnectionStage stage);
  // "COULDN’T CONNECT" with the short form of `text`, the whole text as
  // the detail's tooltip; the bar stops, red.
  void present_error(const std::string& text);
  void set_detail_tool_tip(const QString& text);
  // The overlay's button shown with `title`, or hidden.
  void show_button(const QString& title);
  void hide_button();

  // Starts the bar's 1/60-second timer, owned by `owner`, calling `tick`;
  // nothing while it runs.
  void start_progress(QObject* owner, std::function<void()> tick);
  void stop_progress();
  // One step of the bar.
  void advance_progress();

  // The warning's message, with `reason` as its tooltip.
  void show_warning(const QString& reason);

  Piece<platform::Box> connection_progress{"connection progress"};
  Piece<platform::Label> connection_title{"connection title"};
  Piece<platform::Label> connection_detail{"connection detail"};
  Piece<platform::Label> connection_step{"connection step"};
  Piece<PointerButton> connection_button{"connection button"};
  Piece<platform::Label> disconnect_warning_detail{"disconnect warning detail"};
  // The progress bar, driven by a 1/60-second timer.
  ConnectionProgress connection_progress_bar;
  QPointer<QTimer> connection_progress_timer;
  // The warning of a lost connection is up (set as it opens, cleared as it
  // starts to close): no second warning, and no offline state under it.
  bool disconnect_warning_shown = false;

 private:
  void show_progress_width();
  // Back to an empty blue bar.
  void reset_progress();
};

}  // namespace app::desktop
