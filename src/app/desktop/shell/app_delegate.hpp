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
#include "app/desktop/controls/window_actions.hpp"
#include "app/desktop/join/join_controller.hpp"
#include "app/desktop/model/window_change_fwd.hpp"
#include "app/desktop/overlays/overlay_controller.hpp"
#include "app/desktop/roster/roster_controller.hpp"
#include "app/desktop/settings/settings_controller.hpp"
#include "app/desktop/shell/app_delegate_state.hpp"
#include "app/desktop/store/defaults.hpp"
#include "app/desktop/social/social_controller.hpp"
#include "app/desktop/store/saved_channels.hpp"
#include "app/desktop/toasts/toast_controller.hpp"
#include "app/desktop/update/update_controller.hpp"
#include "app/platform/text_field.hpp"

namespace app::desktop {

// The one object through which the platform reaches the program: delegate
// of the application, the main window and the text fields, and the sink of
// update events. Views hold it only weakly (QPointer). It keeps what spans
// the areas: the launch, the event pump, what a new sign-in and a sign-out
// ask of every area, quitting. Each area's controller builds its views and
// takes its own controls' actions (each control is built with the call into
// its area), its own timers and its table's data; an area that must reach
// another above it does so through a listener this implements. Every method
// runs on the main thread; what spans areas in one part of the window lives
// in app_delegate_<part>.cpp.
class AppDelegate : public WindowActions,
                    public OverlayListener,
                    public ConnectionListener,
                    public JoinListener,
                    public UpdateListener,
                    public SignOutListener {
 public:
  AppDelegate(std::unique_ptr<AppDelegateState> state, Defaults& defaults,
              std::unique_ptr<Updater> updater = bridge_updater());
  ~AppDelegate() override;

  AppDelegateState& state() { return *state_; }
  const AppDelegateState& state() const { return *state_; }
  // What the window knows of the account's people and groups.
  SocialModel& social_model();
  const SocialModel& social_model() const;
  // The friends panel with the badge, and the join dialog.
  SocialController& social() { return social_; }
  JoinController& join() { return join_; }
  // The invitation cards over the chat area.
  ToastController& toasts() { return toasts_; }
  const ToastController& toasts() const { return toasts_; }
  // The chat as data: what the window's chat views show.
  ChatWindowModel& model() { return state_->model; }
  const ChatWindowModel& model() const { return state_->model; }
  Defaults& defaults() { return defaults_; }

  const AppAssets& assets() const override { return state_->assets; }
  platform::TextField* keyboard_home() const override { return chat_.keyboard_home(); }
  bool keep_typing(const QEvent& typing, std::uint64_t time) override { return chat_.keep_typing(typing, time); }
  bool holds_typing(const QEvent& typing, std::uint64_t time) override { return chat_.holds_typing(typing, time); }

  // ---- Launch (launch.cpp) ----
  // Builds the menu bar, the main window and every panel once, renders the
  // chat area, shows the window, starts the event pump and then either a
  // preview mode or the launch update check, which decides when the first
  // connection starts. `application` must be the QApplication.
  void did_finish_launching(QObject* application);
  // Creates the updater and starts the silent update check the first
  // connection waits for; without an updater the connection starts at once.
  void start_launch_check();
  // What a launch-check update event of `kind` (none when the event has no
  // text "kind") does to the first connection.
  void continue_launch_check(const std::optional<std::string>& kind);
  // The launch check has had its time: it is called off, and the first
  // connection starts unless an update was offered.
  void end_launch_check_at_limit();
  // While the launch check runs, the update events are its own.
  bool launch_check_took(const std::optional<std::string>& kind) override;
  // A first connection held for the offered update starts.
  void update_panel_closed() override;

  // ---- Window and application (app_delegate.cpp) ----
  // The shared field editor every text field draws its caret with, created
  // on the first request.
  const ValtriceFieldEditor* field_editor() override;
  void window_will_close() override;
  void application_will_terminate();

  // ---- Overlays (overlay.cpp): OverlayController ----
  // The six panels' views and their opening and closing.
  OverlayController& overlays() { return overlays_; }
  const OverlayController& overlays() const { return overlays_; }
  platform::View* topmost_overlay() const override;

  // ---- Event pump (app_delegate_pump.cpp) ----
  // The 0.05-second tick: the composer's border, then every event the
  // network thread has queued, in order, then the join expiry, the pointer
  // (member cards) and the media flag. Called by the pump's timer.
  void poll_client();
  // ---- When the pump ticks (app_delegate_pump_timer.cpp) ----
  // Starts the pump's timer and what wakes it: the event channel, the media
  // flag, the window's input and focus changes.
  void start_event_pump();
  // After a tick: whether another follows one interval later (a member
  // card is up, events or a media download wait), at the next join
  // expiry, or only when something wakes the pump. Parks the event
  // channel when the pump may sleep.
  PumpNeed pump_need();
  // Answers a web login still waiting as cancelled, closes its window and
  // releases it; nothing when none is open.
  void close_web_login() override;

  // ---- Connection overlay and disconnect warning (app_delegate_connection.cpp) ----
  // The connection area owns the overlay, the warning and the connection's
  // states, and takes their buttons' actions.
  ConnectionController& connection() { return connection_; }
  // A new sign-in as the whole window: every area forgets the last
  // session, and a settings failure told before the first one is told
  // again in the rebuilt chat area.
  void sign_in_starting() override;
  // The end of a session or its failure may be a sign-out's answer, which
  // the account menu tells.
  bool sign_out_took_failure(const connection::ClientEvent::Failure& failure) override;
  bool sign_out_took_offline() override;

  // ---- Chat events (app_delegate_chat_events.cpp) ----
  // Hands one event of the chat session to the model (told first whether a
  // conversation is on screen, which reads its lines as they come) and
  // publishes the model's answer. Called by the event pump.
  void apply_chat_event(chat::ChatEvent event);

  // ---- Tabs, transcript, channel header and composer: ChatController ----
  // The delegate's names below forward to it.
  ChatController& chat() { return chat_; }
  const ChatController& chat() const { return chat_; }

  // ---- Transcript (app_delegate_transcript.cpp); the tabs, header and
  // composer take their own controls' actions ----
  // The local time now, as lines are stamped ("h:mm a").
  std::string format_receive_time() const override;
  // Adds a line stamped now to the first tab holding `slot` (the current
  // tab without one); a slot no tab holds drops the line.
  void append_transcript_entry(std::optional<std::uint8_t> slot, TranscriptBody body);

  // ---- Roster column and member cards: RosterController ----
  // It builds the column, is its table's data source, runs its own timers
  // and takes its own buttons' actions.
  RosterController& roster() { return roster_; }
  const RosterController& roster() const { return roster_; }

  // ---- Join dialog (app_delegate_join.cpp) ----
  // The join dialog takes its own controls' actions.
  // The tab switch's cross-fade around `change`, for a confirmed join.
  void cross_fade_tabs(const std::function<void()>& change) override;

  // ---- Key focus and the text fields (app_delegate_focus.cpp) ----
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

  // ---- Settings panel and chat backgrounds: SettingsController ----
  SettingsController& settings() { return settings_; }
  const SettingsController& settings() const { return settings_; }

  // ---- Account button and account menu (app_delegate_account_menu.cpp) ----
  // The account menu controller takes the menu's actions; what they ask of
  // the areas above it comes here.
  AccountMenuController& account_menu() { return account_menu_; }
  // Closes the transient panels (account menu, settings, friends, toasts)
  // before a connection state takes the window over.
  void dismiss_transient_ui() override;
  // The menu's SETTINGS.
  void show_settings() override;
  // Signing out as the whole window: every area forgets the account.
  void forget_signed_out_account() override;
  void tell_sign_out_failure(const std::string& line) override;

  // ---- Update panel and updater: UpdatePanelController, which takes the
  // panel's actions and the updater's events ----
  Updater& updater() { return update_.bridge(); }
  UpdatePanelController& update() { return update_; }

  // Hands one command to the network thread; once that thread has ended
  // the command is dropped and false returned.
  bool send_command(connection::ClientCommand command);

 private:
  // Applies one event of the network thread. Called by the event pump.
  void apply_client_event(connection::ClientEvent event);
  void open_web_login(connection::ClientEvent::WebLogin login);
  // Runs the preview named by the environment; false when none is set.
  bool run_preview();
  // Tells the user, in the transcript, that settings cannot be saved; once
  // more after the first session's sign-in rebuilt the chat area, when it
  // was told before (launch.cpp).
  void tell_settings_failure(std::string text);
  void retell_settings_failure();
  // The pointer may rest on a row or a name that the last panel hid: the
  // pump's next tick looks, as no movement will report it.
  void overlays_all_closed() override;

  std::unique_ptr<AppDelegateState> state_;
  Defaults& defaults_;
  // The areas' controllers: each owns its views and view-only state. Their
  // constructors only keep what they are given; the constructor above
  // wires them to one another once all exist (listeners, subscriptions),
  // so the order below decides only the order they go in: the overlays
  // outlive the others, as the controls' hover rule asks them for the
  // front panel until the end.
  OverlayController overlays_;
  ConnectionController connection_;
  AccountMenuController account_menu_;
  UpdatePanelController update_;
  SettingsController settings_;
  // What the updater holds (weakly) to reach this delegate.
  std::shared_ptr<update_bridge::UpdateEventSink> sink_;
  ToastController toasts_;
  SocialController social_;
  JoinController join_;
  RosterController roster_;
  ChatController chat_;
  // Keeps the saved channels and group names in step with the model.
  SavedChannels saved_channels_;
};

}  // namespace app::desktop
