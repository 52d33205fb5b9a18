/*
 * Holds the open channel tabs, their rosters and the joins under way, and answers most mutations
 * with a list of changes for the views, in the order they happened. A method borrows the tabs,
 * lets the shared rules edit them, then compares before and after to name the changes. Incoming
 * rosters wait until a flush puts them into their tabs. The rows shown for the current tab are
 * cached under a key of borrow generations. A second borrow during an exclusive one is fatal, so
 * methods end theirs before calling others that borrow.
 */
#include "app/desktop/model/chat_window_model.hpp"

#include <algorithm>
#include <utility>

#include "app/desktop/model/group_rules.hpp"
#include "app/desktop/model/roster_rules.hpp"
#include "app/desktop/model/transcript_model.hpp"
#include "chat/reply_target.hpp"
#include "chat/white_space.hpp"

namespace app::desktop {

using Change = WindowChange;

std::vector<chat::ChatChannel> ChatWindowModel::open_channel_keys() const {
  std::vector<chat::ChatChannel> keys;
  for (const ChannelTab& tab : *tabs_.borrow()) keys.push_back(tab.channel);
  return keys;
}

// Carries the cached roster over a write that does not affect it. Each exclusive borrow raises the
// generation, even one that only adds a line: rows cached at generation 7 would look stale at 8
// and be scanned again. This guard stamps them with 8 instead. Use it only where the current tab's
// members and the filter stay as they are.
class ChatWindowModel::RosterKept {
 public:
  // Must be built before the exclusive borrow, while the keys can still match. A cache that is
  // stale already is noted as such and stays stale.
  explicit RosterKept(ChatWindowModel& model)
      : model_(model), shown_(model.shown_key_ == model.shown_key()), ids_(model.ids_key_ == model.ids_key()) {}
  RosterKept(const RosterKept&) = delete;
  ~RosterKept() {
    if (shown_) model_.shown_key_ = model_.shown_key();
    if (ids_) model_.ids_key_ = model_.ids_key();
  }

 private:
  ChatWindowModel& model_;
  bool shown_;
  bool ids_;
};

// The current tab is part of the key because it is a plain number: changing it raises no
// generation.
ChatWindowModel::ShownKey ChatWindowModel::shown_key() const {
  return {tabs_.generation(), roster_filter_.generation(), current_tab_};
}

// The reference points to the cache itself, so its contents change at the next rebuild. A rebuild
// borrows the tabs, so no exclusive borrow may be held here. With no current tab the result is
// empty.
const ShownMembers& ChatWindowModel::shown_members() const {
  const ShownKey key = shown_key();
  if (shown_key_ == key) return shown_;
  ShownMembers out;
  const auto tabs = tabs_.borrow();
  if (current_tab_ < tabs->size())
    out = shown_members_of((*tabs)[current_tab_].members, RosterFilter(*roster_filter_.borrow()));
  shown_ = std::move(out);
  shown_key_ = key;
  return shown_;
}

std::optional<int> ChatWindowModel::shown_row(std::optional<std::uint32_t> id) const {
  if (!id) return std::nullopt;
  const std::vector<std::uint32_t>& ids = shown_members().ids;
  const auto it = std::find(ids.begin(), ids.end(), *id);
  if (it == ids.end()) return std::nullopt;
  return int(it - ids.begin());
}

// A shown row is mapped through `positions` to the member list: if the filter hides the first of
// three members, positions are 1 and 2, and row 0 is the second member. A valid row also proves
// that the current tab exists, which is why the index is not checked again.
std::optional<chat::ChatUser> ChatWindowModel::shown_member(int row) const {
  const ShownMembers& shown = shown_members();
  if (row < 0 || std::size_t(row) >= shown.positions.size()) return std::nullopt;
  const auto tabs = tabs_.borrow();
  return (*tabs)[current_tab_].members[shown.positions[std::size_t(row)]];
}

WindowChanges ChatWindowModel::apply_channel_joined(const chat::ChatEvent::ChannelJoined& joined,
                                                    const std::string& title, const std::string& time) {
  WindowChanges changes;
  auto tabs = tabs_.borrow_mut();
  if (!repeats_joined_tab(*tabs, joined) && join::join_answer_past_limit(*tabs)) {
    remove_pending_join(pending_joins_, joined.channel);
    // The server holds the channel: it is left again unless a tab still
    // counts the slot as its own.
    const bool slot_in_use =
        std::any_of(tabs->begin(), tabs->end(), [&](const ChannelTab& t) { return t.slot == joined.index; });
    changes.push_back({Change::ChannelRefused{joined.index, !slot_in_use}});
    return changes;
  }
  // The rules either add a tab or give the join to an existing one; comparing the count and the
  // current tab before and after tells which changes to report.
  const std::size_t count = tabs->size();
  const std::size_t current = current_tab_;
  const JoinedOutcome out =
      app::desktop::apply_channel_joined(*tabs, current_tab_, pending_joins_, joined, title, time);
  if (tabs->size() > count)
    changes.push_back({Change::TabInserted{out.tab}});
  else
    changes.push_back({Change::TabRekeyed{out.tab}});
  if (current_tab_ != current) changes.push_back({Change::CurrentTabChanged{current_tab_}});
  mark_current_read(*tabs, current_tab_, changes);
  changes.push_back({Change::LineReplaced{out.line_tab}});
  return changes;
}

WindowChanges ChatWindowModel::apply_join_failure(const std::optional<chat::ChatChannel>& channel,
                                                  std::optional<std::uint16_t> reason, const std::string& time) {
  WindowChanges changes;
  auto tabs = tabs_.borrow_mut();
  const std::size_t current = current_tab_;
  // The waiting tab is looked up before the rules run, since its index cannot be found once it is
  // removed.
  std::optional<std::size_t> waiting;
  if (channel) {
    for (std::size_t i = 0; i < tabs->size() && !waiting; ++i)
      if (!(*tabs)[i].slot && (*tabs)[i].channel == *channel) waiting = i;
  }
  const JoinFailureOutcome out =
      app::desktop::apply_join_failure(*tabs, current_tab_, pending_joins_, channel, reason, time);
  if (out.removed) {
    changes.push_back({Change::TabRemoved{waiting.value_or(0)}});
    if (current_tab_ != current) changes.push_back({Change::CurrentTabChanged{current_tab_}});
    mark_current_read(*tabs, current_tab_, changes);
    changes.push_back({Change::OpenChannelsChanged{}});
  }
  changes.push_back({Change::ChannelViewsStale{}});
  return changes;
}

WindowChanges ChatWindowModel::append_line(std::optional<std::uint8_t> slot, TranscriptBody body,
                                           const std::string& time) {
  WindowChanges changes;
  const RosterKept kept(*this);
  auto tabs = tabs_.borrow_mut();
  const AppendOutcome out = append_transcript_entry(*tabs, current_tab_, slot, std::move(body), time);
  if (!out.tab) return changes;
  const ChannelTab& tab = (*tabs)[*out.tab];
  // The line numbers are read after the append, so they include any trimming. With first_line 40
  // and 3 lines, next_line() is 43 and the new line is number 42.
  changes.push_back({Change::LinesAppended{*out.tab, tab.first_line, tab.next_line(), tab.transcript.back()}});
  if (out.marked_unread) changes.push_back({Change::TabMarked{*out.tab, true}});
  return changes;
}

WindowChanges ChatWindowModel::refuse_join(join::Refusal refusal, const std::string& time) {
  return append_line(std::nullopt, TranscriptBody::Error{join::refusal_text(refusal)}, time);
}

// Gives nothing without an open conversation, a known partner, a connection or any text left after
// trimming. Otherwise it gives the command to send, or a failure that carries the text when the
// name can no longer be relied on.
std::optional<ChatWindowModel::WrittenWhisper> ChatWindowModel::whisper_to_send(std::string_view typed) const {
  const std::optional<chat::PartnerKey>& key = social_.open_conversation();
  if (!key) return std::nullopt;
  std::string text(chat::trim_white_space(typed));
  if (text.empty() || !connected()) return std::nullopt;
  const chat::WhisperPartner* partner = social_.conversation_partner(*key);
  if (!partner) return std::nullopt;
  // Resolving the name anew could find whoever has it now.
  if (!social_.addressable(*key))
    return chat::ChatEvent::WhisperFailed{*partner, std::move(text), std::string(kNameMayBeAnothers)};
  return connection::ClientCommand::SendWhisper{*partner, text, chat::reply_target(*partner, social_.friends())};
}

// The seconds returned go out in RosterWaiting, telling how long the flush is to wait.
double ChatWindowModel::store_roster(chat::ChatEvent::Roster roster, Clock::time_point now) {
  return roster_updates_.store(std::move(roster), now);
}

// Puts each waiting list into the tab that has its slot; a list whose tab has gone is dropped.
// Only the current tab's list leads to a reported change.
WindowChanges ChatWindowModel::flush_rosters() {
  WindowChanges changes;
  for (auto& [index, list] : roster_updates_.take()) {
    std::optional<std::size_t> found;
    {
      // Only read: a write would make what was found of the current
      // roster stale, and the walk below would scan it all again.
      const auto tabs = tabs_.borrow();
      const auto tab = std::find_if(tabs->begin(), tabs->end(), [&](const ChannelTab& t) { return t.slot == index; });
      if (tab == tabs->end()) continue;
      // An index outlives the shared borrow, which must end before the exclusive borrows below.
      found = std::size_t(tab - tabs->begin());
    }
    if (*found == current_tab_) {
      changes.push_back({Change::RosterReplaced{*found, replace_current_members(*found, std::move(list))}});
      continue;
    }
    // Other tabs change silently; switching to one draws its list.
    const RosterKept kept(*this);
    // The shown rows depend on the current tab alone, so writing another tab's members leaves the
    // cache true.
    auto tabs = tabs_.borrow_mut();
    (*tabs)[*found].members = std::move(list.members);
    (*tabs)[*found].roster_complete = list.complete;
  }
  return changes;
}

// Compares the old and new members to report only the rows that differ, then updates the caches
// from that comparison instead of scanning again. The comparison has to come before the new list
// is moved in, as it reads the old one.
RosterRowChanges ChatWindowModel::replace_current_members(std::size_t tab, PendingRoster list) {
  const ShownMembers& shown = shown_members();
  if (ids_key_ != ids_key()) {
    member_ids_ = member_ids_of((*tabs_.borrow())[tab].members);
    ids_key_ = ids_key();
  }
  const RosterFilter filter(*roster_filter_.borrow());
  std::optional<MemberListChange> change;
  if (member_ids_)
    change = member_list_change((*tabs_.borrow())[tab].members, shown, *member_ids_, list.members, filter);
  // A list that names an id twice is not walked: its rows are found afresh.
  std::vector<std::uint32_t> before;
  // A copy, because `shown` refers to the cache that shown_members() rebuilds below.
  if (!change) before = shown.ids;
  {
    auto tabs = tabs_.borrow_mut();
    (*tabs)[tab].members = std::move(list.members);
    (*tabs)[tab].roster_complete = list.complete;
  }
  if (!change) {
    // `member_ids_` still describes the old list, so the next call has to collect the ids again.
    ids_key_.reset();
    return row_changes_of(before, shown_members().ids);
  }
  // The id set is patched in place: 1, 2, 3 with 1 gone and 4 come becomes 2, 3, 4.
  for (const std::uint32_t id : change->gone) member_ids_->erase(id);
  for (const std::uint32_t id : change->came) member_ids_->insert(id);
  // Both keys are taken after the write, whose borrow raised the generation; earlier ones would
  // make the updated caches look stale.
  ids_key_ = ids_key();
  shown_ = std::move(change->shown);
  shown_key_ = shown_key();
  return std::move(change->rows);
}

WindowChanges ChatWindowModel::set_stage(connection::ConnectionStage stage) {
  const connection::ConnectionStage previous = std::exchange(stage_, stage);
  return {{Change::StageChanged{previous, stage}}};
}

// Each expired channel is also remembered as given up, once, so that a late answer is recognised:
// a late success is refused and a late failure is not told again.
std::vector<PendingJoin> ChatWindowModel::take_expired_joins(Clock::time_point now) {
  std::vector<PendingJoin> expired = app::desktop::take_expired_joins(pending_joins_, now);
  for (const PendingJoin& join : expired)
    if (std::find(given_up_joins_.begin(), given_up_joins_.end(), join.channel) == given_up_joins_.end())
      given_up_joins_.push_back(join.channel);
  return expired;
}

// Uses up the mark: the first answer after giving up finds it, and a further answer for the
// channel is treated as usual.
bool ChatWindowModel::take_given_up_join(const chat::ChatChannel& channel) {
  return std::erase(given_up_joins_, channel) > 0;
}

WindowChanges ChatWindowModel::refuse_late_join(const chat::ChatEvent::ChannelJoined& joined) {
  const auto tabs = tabs_.borrow();
  const bool slot_in_use =
      std::any_of(tabs->begin(), tabs->end(), [&](const ChannelTab& t) { return t.slot == joined.index; });
  // The second value tells whether to leave the channel. If slot 3 is refused while a tab has slot
  // 3, it is false, or that tab would lose its channel.
  return {{Change::ChannelRefused{joined.index, !slot_in_use}}};
}

void ChatWindowModel::expect_waiting_joins(Clock::time_point now) {
  app::desktop::expect_waiting_joins(pending_joins_, *tabs_.borrow(), now);
}

WindowChanges ChatWindowModel::rename_group_tabs(std::uint32_t group_id, const std::string& name) {
  WindowChanges changes;
  // Renaming touches names and lines, not members, so the cached rows stay true.
  const RosterKept kept(*this);
  auto tabs = tabs_.borrow_mut();
  const std::vector<std::size_t> renamed = app::desktop::rename_group_tabs(*tabs, group_id, name);
  if (renamed.empty()) return changes;
  for (const std::size_t i : renamed) changes.push_back({Change::TabRekeyed{i}});
  // The lines that named the group were written anew: the channel views
  // redraw whole.
  changes.push_back({Change::ChannelViewsStale{}});
  return changes;
}

// Takes the borrowed tabs from its caller, which still holds the exclusive borrow; borrowing again
// here would be fatal. A change is reported only if the tab was unread.
void ChatWindowModel::mark_current_read(std::vector<ChannelTab>& tabs, std::size_t current, WindowChanges& changes) {
  if (current < tabs.size() && std::exchange(tabs[current].unread, false))
    changes.push_back({Change::TabMarked{current, false}});
}

WindowChanges ChatWindowModel::show_tab(std::size_t index) {
  WindowChanges changes;
  if (index >= tabs_.borrow()->size()) return changes;
  // Set before the guard below is built. In the other order the guard would stamp the previous
  // tab's rows as those of the new one.
  current_tab_ = index;
  changes.push_back({Change::CurrentTabChanged{index}});
  const RosterKept kept(*this);
  const bool was_unread = std::exchange((*tabs_.borrow_mut())[index].unread, false);
  if (was_unread) changes.push_back({Change::TabMarked{index, false}});
  return changes;
}

WindowChanges ChatWindowModel::select_tab(std::size_t index) {
  WindowChanges changes = show_tab(index);
  // A valid index always reports at least CurrentTabChanged, so an empty list means that it was
  // out of range.
  if (changes.empty()) return changes;
  // The filter is cleared after the switch, so its row changes describe the new tab's roster.
  for (WindowChange& filtered : set_roster_filter(QString())) changes.push_back(std::move(filtered));
  return changes;
}

WindowChanges ChatWindowModel::close_tab(std::size_t index) {
  WindowChanges changes;
  const std::size_t current = current_tab_;
  {
    auto tabs = tabs_.borrow_mut();
    if (index >= tabs->size()) return changes;
    tabs->erase(tabs->begin() + std::ptrdiff_t(index));
    current_tab_ = current_after_close(index, current_tab_, tabs->size());
    changes.push_back({Change::TabRemoved{index}});
    // Closing the current tab is reported even if the number stays the same: closing 1 of three
    // tabs while 1 is current leaves 1, but the former tab 2 is now there.
    if (index == current || current_tab_ != current) changes.push_back({Change::CurrentTabChanged{current_tab_}});
    mark_current_read(*tabs, current_tab_, changes);
  }
  changes.push_back({Change::OpenChannelsChanged{}});
  return changes;
}

WindowChanges ChatWindowModel::open_joining_tab(const chat::ChatChannel& channel, const std::string& title,
                                                const std::string& time, Clock::time_point now) {
  std::size_t index = 0;
  {
    auto tabs = tabs_.borrow_mut();
    tabs->push_back(joining_channel_tab(channel, title, time));
    index = tabs->size() - 1;
  }
  current_tab_ = index;
  // Asked for again: its answer is awaited, not refused.
  (void)take_given_up_join(channel);
  pending_joins_.push_back({channel, now});
  // The insertion comes first, so that the index exists when the views are told to make it
  // current.
  return {{Change::TabInserted{index}}, {Change::CurrentTabChanged{index}}, {Change::OpenChannelsChanged{}}};
}

WindowChanges ChatWindowModel::set_roster_filter(QString text) {
  if (text == *roster_filter_.borrow()) return {};
  (void)shown_members();
  // The call above brought the cache up to date with the old filter; its rows are moved out to be
  // compared with the new ones.
  const ShownMembers before = std::exchange(shown_, {});
  // The cache is now empty, so its key must go too, or it could pass for a current one.
  shown_key_.reset();
  *roster_filter_.borrow_mut() = std::move(text);
  return {{Change::RosterFiltered{filtered_row_changes(before, shown_members())}}};
}

void ChatWindowModel::select_member(std::optional<std::uint32_t> id) {
  // The chosen member has no effect on which rows are shown.
  const RosterKept kept(*this);
  auto tabs = tabs_.borrow_mut();
  if (current_tab_ < tabs->size()) (*tabs)[current_tab_].selected_member = id;
}

void ChatWindowModel::reset(std::vector<ChannelTab> tabs) {
  // Waiting lists are matched by slot number, so one from the last session could land in a new tab
  // with the same slot.
  roster_updates_.reset();
  roster_filter_.borrow_mut()->clear();
  // A join asked for in the last session must not expire into the tabs of
  // this one.
  pending_joins_.clear();
  given_up_joins_.clear();
  *tabs_.borrow_mut() = std::move(tabs);
  current_tab_ = 0;
}

// Replaces only the tabs: unlike reset(), it leaves the current index, the filter and the joins
// under way as they are.
void ChatWindowModel::restore_tabs(std::vector<ChannelTab> tabs) { *tabs_.borrow_mut() = std::move(tabs); }

}  // namespace app::desktop
