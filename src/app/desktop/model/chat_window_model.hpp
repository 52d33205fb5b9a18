#pragma once

#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/connection/client_command.hpp"
#include "app/connection/connection_stage.hpp"
#include "app/desktop/model/channel_tab.hpp"
#include "app/desktop/model/transcript_entry.hpp"
#include "app/desktop/model/join_rules.hpp"
#include "app/desktop/model/roster_coalescing.hpp"
#include "app/desktop/model/roster_rows.hpp"
#include "app/desktop/model/social_model.hpp"
#include "app/desktop/model/model_changes.hpp"
#include "app/desktop/model/transcript_model.hpp"
#include "app/desktop/model/window_change.hpp"
#include "app/desktop/model/borrow_cell.hpp"
#include "chat/chat_channel.hpp"
#include "chat/chat_event.hpp"
#include "chat/chat_user.hpp"

// The chat window as data: the open tabs with their transcripts and member
// lists, the joins waiting for an answer, the member lists waiting for the
// roster's next flush, the roster filter and what it lets through, and the
// connection's stage. It takes the chat session's events and the user's
// decisions and answers each with the changes its views must draw; it
// holds no view. Main thread only, like the event pump that feeds it.
//
// The social part (friends, conversations, groups, invitations, blocked
// accounts) is its part `social()`, which answers with change records of
// its own kind.
namespace app::desktop {

class ChatWindowModel {
 public:
  using Clock = std::chrono::steady_clock;
  using Tabs = BorrowCell<std::vector<ChannelTab>>;

  // ---- Reading ----
  // The open tabs, borrowed for reading (a change while they are read is a
  // programming error and stops the program).
  Tabs::Ref tabs() const { return tabs_.borrow(); }
  std::size_t current_tab() const { return current_tab_; }
  connection::ConnectionStage stage() const { return stage_; }
  bool connected() const { return stage_ == connection::ConnectionStage::Connected; }
  QString roster_filter() const { return *roster_filter_.borrow(); }
  const std::vector<PendingJoin>& pending_joins() const { return pending_joins_; }
  const RosterCoalescing& roster_updates() const { return roster_updates_; }
  // Every tab's channel in tab order.
  std::vector<chat::ChatChannel> open_channel_keys() const;
  // What the current tab's roster shows; found once per change of the
  // members, the filter or the current tab, not once per row.
  const ShownMembers& shown_members() const;
  // The roster row showing the member with `id`; none when not shown.
  std::optional<int> shown_row(std::optional<std::uint32_t> id) const;
  // The member on roster row `row`; none past the end.
  std::optional<chat::ChatUser> shown_member(int row) const;
  // The account's people and groups: friends, whisper conversations,
  // groups, invitations and blocked accounts.
  SocialModel& social() { return social_; }
  const SocialModel& social() const { return social_; }

  // ---- The chat session's events ----
  // One change of the chat session, the lines it writes stamped `time`
  // ("h:mm a"): joins and their refusals, member lists kept for the
  // roster's next flush, members who come and go, channel lines, and the
  // social kinds, which its social part takes (a whisper that failed is
  // also a line in the current tab; a group's new name renames its tabs).
  // Main thread; called by the event pump.
  ModelChanges apply(chat::ChatEvent event, const std::string& time);
  // An error line in the current tab: the connection lost or failed, a
  // session's notice (a command that failed without ending it), a sign-out
  // that failed, settings that cannot be saved.
  WindowChanges tell_error(std::string text, const std::string& time);
  // A join was confirmed. `title` is the channel's title, `time` the
  // receive time of the "Joined …" line.
  WindowChanges apply_channel_joined(const chat::ChatEvent::ChannelJoined& joined, const std::string& title,
                                     const std::string& time);
  // A join was refused (`channel` none: the server did not say which) or
  // went unanswered.
  WindowChanges apply_join_failure(const std::optional<chat::ChatChannel>& channel, std::optional<std::uint16_t> reason,
                                   const std::string& time);
  // One line for the tab holding `slot` (the current tab without one); a
  // slot no tab holds drops it and changes nothing.
  WindowChanges append_line(std::optional<std::uint8_t> slot, TranscriptBody body, const std::string& time);
  // The window did not ask to join a channel the user chose: the current
  // tab says why.
  WindowChanges refuse_join(join::Refusal refusal, const std::string& time);
  // Keeps a channel's newest member list for the next flush; returns the
  // interval to (re)arm the flush with.
  double store_roster(chat::ChatEvent::Roster roster, Clock::time_point now);
  // Every waiting member list goes into its tab, in ascending channel
  // index; only the current tab's list is a change to draw, told row by row
  // (what came, went or reads otherwise) from one walk over the old and the
  // new list.
  WindowChanges flush_rosters();
  // The connection reached `stage`.
  WindowChanges set_stage(connection::ConnectionStage stage);
  // Takes the joins unanswered for 15 seconds; each is then reported as a
  // failure. The window has said it could not join them, so a late answer
  // for one of them changes nothing the user sees (a late confirmation
  // leaves the channel again), until the user asks for it once more.
  std::vector<PendingJoin> take_expired_joins(Clock::time_point now);
  // Once a session is up, the tabs still joining wait 15 seconds from `now`.
  void expect_waiting_joins(Clock::time_point now);
  // A group's name is known: the tabs of that group take it.
  WindowChanges rename_group_tabs(std::uint32_t group_id, const std::string& name);

  // ---- The user's decisions ----
  // The tab at `index` becomes current and its unread mark goes; the tab
  // bar's choice also clears the roster filter, the join list's keeps it.
  WindowChanges show_tab(std::size_t index);
  WindowChanges select_tab(std::size_t index);
  // The tab at `index` is closed (its channel left).
  WindowChanges close_tab(std::size_t index);
  // A tab for `channel` named `title` is opened and made current, waiting
  // for its join, asked for at `now`.
  WindowChanges open_joining_tab(const chat::ChatChannel& channel, const std::string& title, const std::string& time,
                                 Clock::time_point now);
  WindowChanges set_roster_filter(QString text);
  // The member chosen on the current tab's roster (none: no choice).
  void select_member(std::optional<std::uint32_t> id);
  // What the settings let the transcript show.
  const TranscriptOptions& transcript_options() const { return transcript_options_; }
  WindowChanges set_transcript_options(TranscriptOptions options);
  // What sending `typed` in the open conversation asks of the network
  // thread: the text without white space at either end, to whom the
  // conversation is with (see chat::reply_target). Or, when nobody this
  // connection knows can be told to be them (SocialModel::addressable), the
  // whisper given up at once, to be applied as the session's failures
  // are. None while no conversation is open, the text is empty or the
  // window is not connected.
  using WrittenWhisper = std::variant<connection::ClientCommand::SendWhisper, chat::ChatEvent::WhisperFailed>;
  std::optional<WrittenWhisper> whisper_to_send(std::string_view typed) const;
  // Whether the friends panel is on screen: only a conversation on screen
  // reads its lines as they come.
  void set_friends_panel_shown(bool shown) { friends_panel_shown_ = shown; }

  // A channel's title: a group's name as this session knows it, else as it
  // was saved last time, else the channel's display name.
  std::string channel_title(const chat::ChatChannel& channel) const;
  // The group names saved last time ("groupNames").
  void set_saved_group_names(std::map<std::uint32_t, std::string> names) { saved_group_names_ = std::move(names); }

  // ---- Sessions ----
  // A sign-in from scratch: these tabs, the first current, no waiting joins
  // or member lists, no filter.
  void reset(std::vector<ChannelTab> tabs);
  // The tabs a launch restores, before any view exists.
  void restore_tabs(std::vector<ChannelTab> tabs);
  // The tabs for writing, for code that lays out tabs by hand (the window's
  // fixtures and galleries); the caller redraws.
  Tabs::RefMut edit_tabs() { return tabs_.borrow_mut(); }
  // The cells themselves, for the names the window's state has always
  // given them.
  Tabs& tabs_cell() { return tabs_; }
  std::vector<PendingJoin>& edit_pending_joins() { return pending_joins_; }

 private:
  // Keeps what was found of the current tab's roster across a write of the
  // tabs that leaves its members as they were (a line, a mark, a name, a
  // choice, another tab's list): a busy channel's lines must not make the
  // next flush or keystroke look at the whole roster again.
  class RosterKept;
  struct ShownKey;
  ShownKey shown_key() const;
  std::pair<std::uint64_t, std::size_t> ids_key() const { return {tabs_.generation(), current_tab_}; }
  // The tab the user reads has nothing unread: clears the current tab's
  // mark after the current tab changed under the user (a tab closed, a
  // waiting tab gone, a join confirmed).
  static void mark_current_read(std::vector<ChannelTab>& tabs, std::size_t current, WindowChanges& changes);
  // The current tab's new member list, told row by row against the old.
  RosterRowChanges replace_current_members(std::size_t tab, PendingRoster list);
  // True, forgetting it, when the join of `channel` was given up.
  bool take_given_up_join(const chat::ChatChannel& channel);
  // The late confirmation of a join given up: the slot is left again unless
  // a tab holds it.
  WindowChanges refuse_late_join(const chat::ChatEvent::ChannelJoined& joined);

  Tabs tabs_{"tabs"};
  std::size_t current_tab_ = 0;
  std::vector<PendingJoin> pending_joins_;
  // The channels whose joins the window gave up on, with no answer since.
  std::vector<chat::ChatChannel> given_up_joins_;
  RosterCoalescing roster_updates_;
  BorrowCell<QString> roster_filter_{"roster filter"};
  connection::ConnectionStage stage_ = connection::ConnectionStage::Offline;
  SocialModel social_;
  TranscriptOptions transcript_options_;
  bool friends_panel_shown_ = false;
  std::map<std::uint32_t, std::string> saved_group_names_;
  // What shown_members() found, and for which tabs, current tab and filter:
  // any write to the tabs or the filter makes it stale.
  struct ShownKey {
    std::uint64_t tabs = 0;
    std::uint64_t filter = 0;
    std::size_t current = 0;
    friend bool operator==(const ShownKey&, const ShownKey&) = default;
  };
  mutable ShownMembers shown_;
  mutable std::optional<ShownKey> shown_key_;
  // The current tab's member ids, for the same tabs and current tab.
  std::optional<MemberIds> member_ids_;
  std::optional<std::pair<std::uint64_t, std::size_t>> ids_key_;
};

}  // namespace app::desktop
