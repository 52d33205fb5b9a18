#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/desktop/account/account_menu_controller.hpp"
#include "app/desktop/chat/chat_controller.hpp"
#include "app/desktop/connection/connection_controller.hpp"
#include "app/desktop/connection/web_login_window.hpp"
#include "app/desktop/controls/window_actions.hpp"
#include "app/desktop/join/join_controller.hpp"
#include "app/desktop/model/window_change_fwd.hpp"
#include "app/desktop/overlays/overlay_controller.hpp"
#include "app/desktop/roster/roster_controller.hpp"
#include "app/desktop/settings/settings_controller.hpp"
#include "app/desktop/shell/app_delegate_state.hpp"
#include "app/desktop/shell/event_pump.hpp"
#include "app/desktop/shell/launch_check.hpp"
#include "app/desktop/store/defaults.hpp"
#include "app/desktop/social/social_controller.hpp"
#include "app/desktop/store/saved_channels.hpp"
#include "app/desktop/toasts/toast_controller.hpp"
#include "app/desktop/update/update_controller.hpp"
#include "app/platform/text_field.hpp"

namespace app::desktop {

// The one object through which the platform reaches the program: delegate
// of the application, the main window and the text fields, and the sink of
// update events. Views hold it only weakly (QPointer). It builds the areas
// and wires them to one another, and keeps what spans them all: the launch
// (its update check is LaunchCheck's),
// what a new sign-in and a sign-out ask of every area, quitting. Each area's
// controller builds its views, takes its own controls' actions, its own
// timers and its table's data, and answers the listener of an area below it
// itself; the event pump hands each event of the network thread to the area
// that owns it. Its methods named after the window's own operations forward
// to the area that carries them out. Every method runs on the main thread.
class AppDelegate : public WindowActions, public ConnectionListener, public SignOutListener {
 public:
  AppDelegate(std::unique_ptr<AppDelegateState> state, Defaults& defaults,
              std::unique_ptr<Updater> updater = bridge_updater());
  ~AppDelegate() override;

  // ---- What the window holds, for its construction and its tests ----
  AppDelegateState& state() { return *state_; }
  const AppDelegateState& state() const { return *state_; }
  // The chat as data: what the window's chat views show.
  ChatWindowModel& model() { return state_->model; }
  const ChatWindowModel& model() const { return state_->model; }
  // What the window knows of the account's people and groups.
  SocialModel& social_model();
  const SocialModel& social_model() const;
  // The areas: the six panels; the connection overlay and disconnect
  // warning, and the web login window; the account button and menu; the update panel and updater; the
  // settings panel and chat backgrounds; the invitation cards; the friends
  // panel; the join dialog; the roster column and member cards; the tabs,
  // transcript, channel header and composer.
  OverlayController& overlays() { return overlays_; }
  const OverlayController& overlays() const { return overlays_; }
  ConnectionController& connection() { return connection_; }
  WebLoginWindow& web_login() { return web_login_; }
  AccountMenuController& account_menu() { return account_menu_; }
  UpdatePanelController& update() { return update_; }
  SettingsController& settings() { return settings_; }
  const SettingsController& settings() const { return settings_; }
  ToastController& toasts() { return toasts_; }
  const ToastController& toasts() const { return toasts_; }
  SocialController& social() { return social_; }
  JoinController& join() { return join_; }
  RosterController& roster() { return roster_; }
  const RosterController& roster() const { return roster_; }
  ChatController& chat() { return chat_; }
  const ChatController& chat() const { return chat_; }
  EventPump& pump() { return pump_; }

  // ---- Launch (launch.cpp) ----
  // Builds the menu bar, the main window and every panel once, renders the
  // chat area, shows the window, starts the event pump and then either a
  // preview mode or the launch update check, which decides when the first
  // connection starts. `application` must be the QApplication.
  void did_finish_launching(QObject* application);
  // Creates the updater and starts the silent update check the first
  // connection waits for (LaunchCheck); without an updater the connection
  // starts at once.
  void start_launch_check();

  // ---- The event pump's operations, by the window's names ----
  // A line stamped now in the first tab holding `slot` (the current tab
  // without one), as the pump adds a session's notice.
  void append_transcript_entry(std::optional<std::uint8_t> slot, TranscriptBody body) {
    pump_.append_transcript_entry(slot, std::move(body));
  }

  // ---- Window and application (app_delegate.cpp) ----
  const AppAssets& assets() const override { return state_->assets; }
  const platform::View* keyboard_cover() const override { return account_menu_.keyboard_cover(); }
  platform::TextField* keyboard_home() const override { return chat_.keyboard_home(); }
  bool keep_typing(const QEvent& typing, std::uint64_t time) override { return chat_.keep_typing(typing, time); }
  bool holds_typing(const QEvent& typing, std::uint64_t time, QLineEdit& field) override {
    return chat_.holds_typing(typing, time, field);
  }
  void typing_dropped(const QEvent& typing, std::uint64_t time) override { chat_.typing_dropped(typing, time); }
  void acted_in_view() override { chat_.acted_in_view(); }
  // The shared field editor every text field draws its caret with, created
  // on the first request.
  const ValtriceFieldEditor* field_editor() override;
  platform::View* topmost_overlay() const override { return overlays_.topmost(); }
  void window_will_close() override;
  void application_will_terminate();

  // ---- Key focus and the text fields (app_delegate.cpp) ----
  // The window's key focus, which the composer's border follows.
  void window_did_become_key() override;
  void window_did_resign_key() override;
  // The text fields' delegate: the join field's look and keys are the join
  // dialog's; any other field's focus is the composer's border.
  void text_did_begin_editing(platform::View* field) override;
  void text_did_end_editing(platform::View* field) override;
  void text_did_change(platform::View* field) override;
  // A key command of a field; true when it was handled.
  bool control_text_command(platform::View* field, platform::TextCommand command) override;

  // ---- What a connection's states ask of every area (app_delegate_sessions.cpp) ----
  // A new sign-in as the whole window: every area forgets the last session.
  void sign_in_starting() override;

  // ---- What signing out asks of every area (app_delegate_sessions.cpp) ----
  // Closes the transient panels (account menu, settings, friends, toasts)
  // before a connection state takes the window over.
  void dismiss_transient_ui() override;
  // Signing out as the whole window: every area forgets the account.
  void forget_signed_out_account() override;

 private:
  // Runs the preview named by the environment; false when none is set.
  bool run_preview();

  std::unique_ptr<AppDelegateState> state_;
  Defaults& defaults_;
  // The areas' controllers: each owns its views and view-only state. Their
  // constructors only keep what they are given, among them areas declared
  // after them; the constructor subscribes them to the model's changes and
  // the overlays once all exist. The order below decides only the order
  // they go in: the overlays outlive the others, as the controls' hover
  // rule asks them for the front panel until the end, and the pump goes
  // first.
  OverlayController overlays_;
  ConnectionController connection_;
  // The login window the service asks for, closed before the areas go.
  WebLoginWindow web_login_;
  AccountMenuController account_menu_;
  UpdatePanelController update_;
  SettingsController settings_;
  // What the updater holds (weakly) to reach this delegate.
  std::shared_ptr<update_bridge::UpdateEventSink> sink_;
  LaunchCheck launch_check_;
  ToastController toasts_;
  SocialController social_;
  JoinController join_;
  RosterController roster_;
  ChatController chat_;
  EventPump pump_;
  // Keeps the saved channels and group names in step with the model.
  SavedChannels saved_channels_;
};

}  // namespace app::desktop
