#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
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
#include "app/desktop/controls/action.hpp"
#include "app/desktop/shell/app_delegate_state.hpp"
#include "app/desktop/store/defaults.hpp"
#include "app/desktop/social/social_controller.hpp"
#include "app/desktop/store/saved_channels.hpp"
#include "app/desktop/toasts/toast_controller.hpp"
#include "app/desktop/update/update_controller.hpp"
#include "app/platform/table_view.hpp"
#include "app/platform/text_field.hpp"

namespace app::desktop {

// The one object through which the platform reaches the program: delegate
// of the application, the main window, the roster table and the text
// fields, target of every button, menu item and timer, and the sink of
// update events. Views hold it only weakly (QPointer). Every method runs on
// the main thread.
//
// Naming: a method named like a selector (camelCase, e.g. toggleFriends) is
// the target of that Action and receives the control that fired (null for
// timers and menu items); snake_case methods are the operations those
// targets and the event pump call. Each area of the window keeps its methods
// in its own app_delegate_<area>.cpp.
class AppDelegate : public WindowActions, public platform::TableDataSource, public OverlayListener {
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

  // Target/action dispatch: every Action reaches its one method here.
  void perform(Action action, platform::View* sender) override;
  const AppAssets& assets() const override { return state_->assets; }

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

  // ---- Window and application (app_delegate.cpp) ----
  // The shared field editor every text field draws its caret with, created
  // on the first request.
  const ValtriceFieldEditor* field_editor() override;
  void window_will_close() override;
  void application_will_terminate();

  // ---- Overlays (overlay.cpp): OverlayController ----
  // The six panels' views and their opening and closing; the names below
  // forward to it.
  OverlayController& overlays() { return overlays_; }
  const OverlayController& overlays() const { return overlays_; }
  // Show or hide one modal panel with its animation; the first open panel
  // of the fixed rank receives the pointer.
  void present_overlay(OverlayKind kind, bool warning);
  void dismiss_overlay(OverlayKind kind, bool warning);
  bool any_overlay_visible() const;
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
  void close_web_login();

  // ---- Connection overlay and disconnect warning (app_delegate_connection.cpp) ----
  // The only start of a connection: resets the connection flags, shows the
  // connection overlay and sends Connect with the open tabs' channels.
  void start_connection();
  ConnectionController& connection() { return connection_; }
  // The overlay's starting state, "GETTING READY", over a window cleared of
  // its transient panels: drawn by a start of a connection, and at launch
  // while the update check holds the first one.
  void show_connection_starting();
  // Takes the connection overlay away and stops its bar (the launch check
  // offers an update, whose panel the user answers first).
  void withdraw_connection_overlay();
  void show_connection_progress();
  void show_connection_state(const QString& title, const QString& detail);
  // A stage of the sign-in (1 to 5): its title, detail, step and progress.
  void present_connection_stage(connection::ConnectionStage stage);
  // "COULDN’T CONNECT" with the short form of `text`, the whole text as
  // the detail's tooltip; the bar stops.
  void present_connection_error(const std::string& text);
  void show_disconnect_warning(const QString& reason);
  void hide_disconnect_warning();
  void cancelConnection(platform::View* sender);
  void reconnectAfterDisconnect(platform::View* sender);
  void quitAfterDisconnect(platform::View* sender);
  void finishConnectionTransition(platform::View* sender);
  void advanceConnectionProgress(platform::View* sender);

  // ---- Chat events (app_delegate_chat_events.cpp) ----
  // Applies one change of the chat session and redraws what it touched;
  // the whisper kinds go to the friends area, the social and group kinds to
  // the social events. Called by the event pump.
  void apply_chat_event(chat::ChatEvent event);
  // Empties the friends and the blocked accounts the last session reported
  // and redraws both; a new sign-in and a sign-out start from nothing.
  void forget_session_lists();
  // Draws what the chat model says changed: the tab bar, header,
  // transcript and roster each as far as the changes reach them, in that
  // order; a line for the current tab is added in place, a member list
  // moves its rows, and the open channels are saved when they changed.
  void apply_window_changes(const WindowChanges& changes);

  // ---- Tabs, transcript, channel header and composer: ChatController ----
  // The delegate's names below forward to it.
  ChatController& chat() { return chat_; }
  const ChatController& chat() const { return chat_; }

  // ---- Channel tabs, transcript, header and composer (app_delegate_tabs.cpp,
  // app_delegate_transcript.cpp, app_delegate_header.cpp) ----
  void selectChannelTab(platform::View* sender);
  void closeChannelTab(platform::View* sender);
  // The local time now, as lines are stamped ("h:mm a").
  std::string format_receive_time() const;
  // Adds a line stamped now to the first tab holding `slot` (the current
  // tab without one); a slot no tab holds drops the line.
  void append_transcript_entry(std::optional<std::uint8_t> slot, TranscriptBody body);
  void advanceMessageTextAnimation(platform::View* sender);
  void sendMessage(platform::View* sender);
  void window_did_become_key() override;
  void window_did_resign_key() override;

  // ---- Roster column and member cards: RosterController ----
  // The delegate's names below forward to it (app_delegate_roster.cpp).
  RosterController& roster() { return roster_; }
  const RosterController& roster() const { return roster_; }
  void apply_roster_filter(QString text) override;
  void type_roster_filter(const QString& typed) override;
  void set_roster_focus(bool on) override;
  QString roster_filter_text() const override;
  void select_roster_member(std::optional<std::uint32_t> member) override;
  void clearRosterFilter(platform::View* sender);
  void focusRoster(platform::View* sender);
  void flushRosterUpdates(platform::View* sender);
  // The roster table's data source.
  int number_of_rows(platform::TableView& table) override;
  platform::View* view_for_row(platform::TableView& table, int row) override;
  void selection_did_change(platform::TableView& table) override;
  void showPendingTooltip(platform::View* sender);

  // ---- Friends panel and whisper conversations (app_delegate_friends.cpp) ----
  // The panel's views are the social controller's; these forward to it.
  void render_friends();
  void update_friends_online_count();
  void animate_social_group(bool animated);
  PointerButton* build_social_group_header(const QString& title, std::size_t count, int tag, double width);
  void toggleSocialGroup(platform::View* sender);
  void slide_social_panel(bool to_conversation);
  void render_conversation(bool from_the_end = false);
  void toggleFriends(platform::View* sender);
  void closeFriends(platform::View* sender);
  void close_friends();
  // Shows the conversation with `partner`, its unread count cleared.
  void open_conversation(const chat::WhisperPartner& partner);
  void messageFriend(platform::View* sender);
  void openWhisper(platform::View* sender);
  void closeConversation(platform::View* sender);
  // Sends the field's text to the open conversation; the text stays until
  // the network thread has taken it.
  void sendConversationMessage(platform::View* sender);

  // ---- Social and group events (app_delegate_social_events.cpp) ----
  // Redraws what the social model's changes touch, each view once: the
  // friends panel and its conversation with the badge (the social
  // controller's), the Privacy page, the join list, the tabs a group names
  // and the invitation cards. Main thread; called with every answer of the
  // social model.
  void apply_social_changes(const SocialChanges& changes);
  // Whether the friends panel is on screen (its closing included).
  bool friends_panel_shown() const;
  // Forgets what this session learnt of groups and public channels, so that
  // the next one starts afresh. Called with the chat state's reset.
  void reset_group_state();

  // ---- Join dialog (app_delegate_join.cpp) ----
  // The dialog's field and list are the join controller's; the names below
  // that draw or wait forward to it.
  // A channel's title: a group's known name, else its display name.
  std::string channel_title(const chat::ChatChannel& channel) const;
  // Rebuilds the rows for the search text, keeps the selection among them
  // and draws them, the selected row in view.
  void render_join_list();
  // The search field's text without white space at either end.
  QString join_search_text() const;
  void show_join_channel();
  // Joins the selected row's channel, or switches to its open tab.
  void confirm_join();
  // What the typed-channel row of the list does for `text` ("/join <text>"
  // in the composer): switches to its open tab or opens a waiting tab and
  // asks to join, with the same refusals. True when a tab was opened or
  // switched to.
  bool join_typed_channel(const std::string& text);
  // Carries out a confirmed choice of the join list.
  void act_on_join_choice(const join::JoinChoice& choice);
  void close_join_channel();
  void beginJoin(platform::View* sender);
  void showJoinChannel(platform::View* sender);
  void closeJoinChannel(platform::View* sender);
  void selectJoinRow(platform::View* sender);
  void confirmJoin(platform::View* sender);
  void redrawJoin(platform::View* sender);
  void runGroupSearch(platform::View* sender);
  // Redraws the list 0.05 seconds from now, once for a burst of group
  // details.
  void schedule_join_redraw();
  // The text fields' delegate: `sender` is the field.
  void controlTextDidBeginEditing(platform::View* sender);
  void controlTextDidEndEditing(platform::View* sender);
  void controlTextDidChange(platform::View* sender);
  // A key command of a field; true when it was handled.
  bool control_text_command(platform::View* field, platform::TextCommand command) override;

  // ---- Settings panel and chat backgrounds (app_delegate_settings.cpp) ----
  SettingsController& settings() { return settings_; }
  const SettingsController& settings() const { return settings_; }
  void build_settings_panel(platform::View* parent);
  void show_settings();
  void close_settings();
  void select_chat_background();
  // The sidebar look for the page shown.
  void style_settings_page_buttons();
  // The hover look of a help tip's control: a chat toggle's check box or a
  // background tile.
  void style_background_tile(int key, bool hovered);
  // The tile's or toggle's look follows the pointer, and the help bubble of
  // `key` shows beside `control` while the settings panel is open.
  void help_tip_hovered(int key, platform::View* control, bool hovered) override;
  // Rebuilds the Privacy page's count and list from `blocked_accounts`.
  void render_blocked_accounts();
  void showSettings(platform::View* sender);
  void closeSettings(platform::View* sender);
  void selectSettingsBackground(platform::View* sender);
  void selectSettingsPage(platform::View* sender);
  void toggleChatSetting(platform::View* sender);

  // ---- Account button and account menu (app_delegate_account_menu.cpp) ----
  // The menu's name, status line, portrait and SIGN OUT for the stage and
  // the user's own member in the current tab.
  void refresh_account_menu();
  AccountMenuController& account_menu() { return account_menu_; }
  void hide_account_menu();
  // Closes the transient panels (account menu, settings, friends, toasts)
  // before a connection state takes the window over.
  void dismiss_transient_ui();
  void showAccountMenu(platform::View* sender);
  void hideAccountMenu(platform::View* sender);
  void showSettingsFromAccount(platform::View* sender);
  void signOut(platform::View* sender);
  // The network thread's answer to a sign-out: the sign-out's own failure
  // (the saved sign-in stayed) or the offline stage; a session's failure
  // while a sign-out waits ends only that session, which the user was
  // leaving. True when the event belonged to the sign-out; the event pump
  // then shows nothing else for it.
  bool sign_out_failed(const connection::ClientEvent::Failure& failure);
  bool sign_out_finished();
  // The overlay and the transcript say the saved sign-in stayed, and why.
  void show_sign_out_failure(const std::string& reason);
  // Forgets everything of the account that signed out, and redraws it.
  void forget_account();

  // ---- Toasts and group invitations (app_delegate_toasts.cpp) ----
  // Shows the invitation's card; a fourth card pushes the oldest out with
  // its invitation.
  void show_toast(toast::GroupInvitation invitation);
  // Takes the first card with `tag` out of the layer.
  void remove_toast(std::uint64_t tag);
  // The card and every invitation with `tag` go; the others restack.
  void dismiss_group_invitation(std::uint64_t tag);
  void answer_group_invitation(std::uint64_t tag, bool accept);
  // Moves every card to its slot: shown ones slide, new ones wait 34 points
  // to the right of theirs, and cards with no room wait out of sight.
  void layout_toasts();
  // The chat area changed size: when its height did, the cards with room
  // change too. Main thread; called by the toast layer.
  void toast_layer_resized();
  // The card of invitation `tag` shows the name its group now has,
  // rebuilt in its place.
  void name_invitation_card(std::uint64_t tag);
  // Shows the card of the model's invitation `tag`; a fourth card pushes
  // the oldest out with its invitation.
  void show_invitation_card(std::uint64_t tag);
  // Removes every card and forgets the invitations unanswered.
  void clear_toasts();
  // Removes every card, the invitations already forgotten.
  void remove_toast_cards();
  void revealToasts(platform::View* sender);
  void acceptGroupInvitation(platform::View* sender);
  void declineGroupInvitation(platform::View* sender);
  void dismissGroupInvitation(platform::View* sender);

  // ---- Update panel (app_delegate_update.cpp) ----
  // One update event from the updater (a JSON text): applied to the panel,
  // then the launch check's rules.
  void valtriceSparkleEvent(std::string_view json);
  // Applies an event to the panel's state and texts; true when the event
  // counts as shown (it may open the panel).
  bool apply_update_event(std::string_view json);
  void showSoftwareUpdate(platform::View* sender);
  void closeSoftwareUpdate(platform::View* sender);
  void performSoftwareUpdatePrimary(platform::View* sender);
  // Turns the panel to Checking and says whether a check can start; with no
  // updater for a known reason it shows Error with that reason instead.
  bool start_update_check();
  Updater& updater() { return update_.bridge(); }
  UpdatePanelController& update() { return update_; }

  // Hands one command to the network thread; once that thread has ended
  // the command is dropped and false returned.
  bool send_command(connection::ClientCommand command);

 private:
  // Applies one event of the network thread. Called by the event pump.
  void apply_client_event(connection::ClientEvent event);
  void apply_stage(connection::ConnectionStage stage);
  void open_web_login(connection::ClientEvent::WebLogin login);
  void apply_failure(const connection::ClientEvent::Failure& failure);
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
  // The areas' controllers: each owns its views and view-only state.
  // The overlays outlive the others, as the controls' hover rule asks
  // them for the front panel until the end.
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
  // Before the chat controller, whose header draws on the roster's views.
  RosterController roster_;
  ChatController chat_;
  // Keeps the saved channels and group names in step with the model.
  SavedChannels saved_channels_;
};

}  // namespace app::desktop
