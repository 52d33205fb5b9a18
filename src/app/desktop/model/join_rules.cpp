/*
 * Keeps three things in step as answers to joins arrive: the tabs, the index of the current tab
 * and the list of pending joins. A tab without a slot is waiting; apply_channel_joined gives it a
 * slot, while apply_join_failure removes it. Both drop the answered channel's pending entry first
 * and write their line last, once the tabs and the index are final. The time is handed in, so
 * nothing here reads a clock.
 */
#include "app/desktop/model/join_rules.hpp"

#include <fmt/core.h>

#include <algorithm>

#include "app/desktop/model/transcript_model.hpp"

namespace app::desktop {
namespace {

bool waiting_for(const ChannelTab& tab, const chat::ChatChannel& channel) {
  return !tab.slot && tab.channel == channel;
}

// "Joined {title}." of `channel`: the tab's trailing notice of a join still
// waiting becomes it and keeps its time; else it is a line of its own.
void write_joined_line(ChannelTab& tab, const chat::ChatChannel& channel, const std::string& title,
                       const std::string& time) {
  TranscriptBody::Notice joined = join_notice({channel, true}, title);
  if (!tab.transcript.empty()) {
    // Only the last line is looked at, and its channel is not compared: a tab that asked for club
    // 42 but took an answer for club 7 has its "Joining" line replaced too. If another line
    // follows that notice, it stays and the new line goes below.
    if (auto* last = tab.transcript.back().body.as<TranscriptBody::Notice>();
        last && last->join && !last->join->answered) {
      *last = std::move(joined);
      return;
    }
  }
  add_line(tab, {time, std::move(joined)});
}

}  // namespace

TranscriptBody::Notice join_notice(JoinSubject join, std::string_view name) {
  std::string text = join.answered ? fmt::format("Joined {}.", name) : fmt::format("Joining {}\u2026", name);
  // The join travels with the text, so that later code finds this line by its channel and answered
  // flag instead of by its wording.
  return {std::move(text), std::move(join)};
}

void remove_pending_join(std::vector<PendingJoin>& pending, const chat::ChatChannel& channel) {
  std::erase_if(pending, [&](const PendingJoin& p) { return p.channel == channel; });
}

std::vector<PendingJoin> take_expired_joins(std::vector<PendingJoin>& pending,
                                            std::chrono::steady_clock::time_point now) {
  std::vector<PendingJoin> expired;
  std::vector<PendingJoin> kept;
  // Each entry is moved to one of the two lists, so `pending` holds moved-from values until `kept`
  // replaces it.
  for (PendingJoin& p : pending) {
    const bool due = p.requested_at <= now && now - p.requested_at >= kJoinAnswerLimit;
    (due ? expired : kept).push_back(std::move(p));
  }
  pending = std::move(kept);
  return expired;
}

void expect_waiting_joins(std::vector<PendingJoin>& pending, const std::vector<ChannelTab>& tabs,
                          std::chrono::steady_clock::time_point now) {
  for (const ChannelTab& tab : tabs) {
    if (tab.slot) continue;
    const bool known =
        std::any_of(pending.begin(), pending.end(), [&](const PendingJoin& p) { return p.channel == tab.channel; });
    // The list grows while the tabs are walked, so two waiting tabs of one channel share one
    // entry. A known entry keeps its first time: calling this again does not prolong the wait.
    if (!known) pending.push_back({tab.channel, now});
  }
}

bool repeats_joined_tab(const std::vector<ChannelTab>& tabs, const chat::ChatEvent::ChannelJoined& joined) {
  return std::any_of(tabs.begin(), tabs.end(),
                     [&](const ChannelTab& t) { return t.slot == joined.index && t.channel == joined.channel; });
}

JoinedOutcome apply_channel_joined(std::vector<ChannelTab>& tabs, std::size_t& current,
                                   std::vector<PendingJoin>& pending, const chat::ChatEvent::ChannelJoined& joined,
                                   const std::string& title, const std::string& time) {
  remove_pending_join(pending, joined.channel);
  const auto held_by = [&](const ChannelTab& t) { return t.slot == joined.index; };
  if (repeats_joined_tab(tabs, joined)) {
    // The channel is shown already: a second tab for it would wait for ever
    // and its "×" would leave the live channel's slot.
    const auto held = std::find_if(tabs.begin(), tabs.end(),
                                   [&](const ChannelTab& t) { return held_by(t) && t.channel == joined.channel; });
    // The line goes to the first tab with the slot, whatever its channel. With club 1 at tab 0 and
    // club 2 at tab 1, both in slot 4, an answer for club 2 in slot 4 gives tab 1 and line_tab 0.
    const auto line = std::find_if(tabs.begin(), tabs.end(), held_by);
    write_joined_line(*line, joined.channel, title, time);
    return {std::size_t(held - tabs.begin()), std::size_t(line - tabs.begin())};
  }
  auto chosen =
      std::find_if(tabs.begin(), tabs.end(), [&](const ChannelTab& t) { return waiting_for(t, joined.channel); });
  if (chosen == tabs.end()) {
    chosen = std::find_if(tabs.begin(), tabs.end(), [](const ChannelTab& t) { return !t.slot; });
    if (chosen != tabs.end()) {
      // The server answered this tab's join under another key: its own
      // request is settled too.
      auto own = std::find_if(pending.begin(), pending.end(),
                              [&](const PendingJoin& p) { return p.channel == chosen->channel; });
      // The tab still bears the key it asked for; further down it takes the answer's key, and this
      // entry could no longer be found by it.
      if (own != pending.end()) pending.erase(own);
    }
  }
  if (chosen == tabs.end()) {
    tabs.push_back(joining_channel_tab(joined.channel, title, time));
    // Appending may move the tabs in memory, so the iterator is taken anew.
    chosen = tabs.end() - 1;
  }
  chosen->channel = joined.channel;
  chosen->slot = joined.index;
  chosen->local_member = joined.local_member;
  chosen->name = title;
  JoinedOutcome out;
  out.tab = std::size_t(chosen - tabs.begin());
  // A join leaves the selection alone unless its tab is the only one.
  if (tabs.size() == 1) current = 0;

  // Searched after the slot is set, so at least the chosen tab matches and the result can be
  // dereferenced.
  const auto line = std::find_if(tabs.begin(), tabs.end(), held_by);
  out.line_tab = std::size_t(line - tabs.begin());
  write_joined_line(*line, joined.channel, title, time);
  return out;
}

std::string join_failure_text(const std::optional<chat::ChatChannel>& channel, std::optional<std::uint16_t> reason) {
  const std::string name = channel ? channel_display_name(*channel) : "that channel";
  if (reason && *reason == 305) return name + " no longer exists.";
  if (reason) return "Could not join " + name + " (Battle.net reason " + std::to_string(*reason) + ").";
  return "Could not join " + name + ".";
}

std::size_t current_after_join_failure(std::size_t current, std::size_t removed, std::size_t count) {
  // Both guards keep the unsigned indexes from wrapping below zero. Example: current 2, removed 2,
  // 2 left moves to 1; current 0, removed 0 stays 0, which is now the tab that followed.
  const std::size_t moved = current >= removed && current > 0 ? current - 1 : current;
  return count == 0 ? 0 : std::min(moved, count - 1);
}

JoinFailureOutcome apply_join_failure(std::vector<ChannelTab>& tabs, std::size_t& current,
                                      std::vector<PendingJoin>& pending,
                                      const std::optional<chat::ChatChannel>& channel,
                                      std::optional<std::uint16_t> reason, const std::string& time) {
  JoinFailureOutcome out;
  if (channel) {
    remove_pending_join(pending, *channel);
    auto waiting =
        std::find_if(tabs.begin(), tabs.end(), [&](const ChannelTab& t) { return waiting_for(t, *channel); });
    if (waiting != tabs.end()) {
      const std::size_t removed = std::size_t(waiting - tabs.begin());
      tabs.erase(waiting);
      // The replacement is added before the index is worked out, so the count is at least 1 and
      // the current tab exists for the error line.
      if (tabs.empty()) tabs.push_back(general_channel_tab(time));
      current = current_after_join_failure(current, removed, tabs.size());
      out.removed = true;
    }
  }
  // An index outside the list gets no line, and line_added stays false to tell the caller so.
  if (current < tabs.size()) {
    add_line(tabs[current], {time, TranscriptBody::Error{join_failure_text(channel, reason)}});
    out.line_added = true;
  }
  return out;
}

namespace join {

std::string tab_limit_text() {
  return fmt::format("You can be in {} channels at once. Close one to join another.", kMaxTabs);
}

std::string answer_past_limit_text(std::string_view title) {
  return fmt::format("Could not open {}. {}", title, tab_limit_text());
}

std::string refusal_text(Refusal refusal) {
  switch (refusal) {
    case Refusal::TabLimit: return tab_limit_text();
    case Refusal::ControlCharacter:
      return "Channel names cannot contain line breaks, tabs or other control characters.";
    case Refusal::NetworkGone: return "The network worker is no longer available.";
  }
  return {};
}

// One waiting tab is enough for false, because apply_channel_joined lets it take an answer of any
// key. A repeated answer is not considered here, though it opens no tab; repeats_joined_tab tells
// it apart.
bool join_answer_past_limit(const std::vector<ChannelTab>& tabs) {
  return tabs.size() >= kMaxTabs &&
         std::all_of(tabs.begin(), tabs.end(), [](const ChannelTab& t) { return t.slot.has_value(); });
}

}  // namespace join

}  // namespace app::desktop
