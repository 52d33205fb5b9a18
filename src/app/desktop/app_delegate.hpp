#pragma once

#include <QObject>
#include <QString>

#include <memory>

#include "app/desktop/action.hpp"
#include "app/desktop/app_delegate_state.hpp"
#include "app/desktop/defaults.hpp"

namespace app::desktop {

// The one object through which the platform reaches the program: delegate
// of the application, the main window, the roster table and the text
// fields, target of every button, menu item and timer. Views hold it only
// weakly (QPointer). Main thread only.
class AppDelegate : public QObject {
 public:
  AppDelegate(std::unique_ptr<AppDelegateState> state, Defaults& defaults);
  ~AppDelegate() override;

  AppDelegateState& state() { return *state_; }
  const AppDelegateState& state() const { return *state_; }
  Defaults& defaults() { return defaults_; }

  // Target/action dispatch: `sender` is the control that fired.
  void perform(Action action, platform::View* sender);

  // Builds the window and starts the event pump (the rest of the launch
  // belongs to the later panels).
  void did_finish_launching();
  // The shared field editor every text field draws its caret with, created
  // on the first request.
  const ValtriceFieldEditor* field_editor();

  // Overlays: show or hide one modal panel with its animation; the first
  // open panel of the fixed rank receives the pointer.
  void present_overlay(OverlayKind kind, bool warning);
  void dismiss_overlay(OverlayKind kind, bool warning);
  bool any_overlay_visible() const;
  platform::View* topmost_overlay() const;

  // Window and application ends: shut the network thread down. Main
  // thread; called by the main window and the application.
  void window_will_close();
  void application_will_terminate();

  // The 0.05-second event pump: takes every event the network thread has
  // queued, then the media flag. Main thread; called by the pump's timer.
  void poll_client();

  // Roster input (the type-to-filter text).
  void apply_roster_filter(QString text);
  void type_roster_filter(const QString& typed);
  void set_roster_focus(bool on);
  void reload_roster();
  void hide_roster_tooltip();

  // Hooks filled by the chat window and the social panels; until they are
  // built these do only what the shell itself needs.
  void hide_account_menu();
  void update_channel_header();
  void render_conversation();
  void style_background_tile(int key, bool hovered);

 private:
  // Hands one command to the network thread; once that thread has ended
  // the command is dropped. Main thread only.
  void send_command(connection::ClientCommand command);
  // Applies one event of the network thread. Main thread; called by the
  // event pump.
  void apply_client_event(connection::ClientEvent event);

  std::unique_ptr<AppDelegateState> state_;
  Defaults& defaults_;
};

}  // namespace app::desktop
