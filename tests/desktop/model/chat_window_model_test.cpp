/*
 * Drives a ChatWindowModel through its events and user decisions and compares the change records
 * it returns with exact lists. Two table tests run prepared tabs through one call per case; the
 * later tests read the model back through its tabs, shown members and pending joins. Tabs are
 * addressed by position, channels by key and slot, and a tab without a slot is one whose join is
 * still unanswered. Time is handed in as a value, so joins expire here without the tests sleeping.
 */
#include <gtest/gtest.h>

#include <QString>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/model/transcript_model.hpp"
#include "chat_samples.hpp"

namespace {

using namespace app::desktop;
using namespace chat_samples;
using C = WindowChange;
using Event = chat::ChatEvent;
using app::connection::ConnectionStage;

// Takes the list by value so that each name can be moved out of it into its member.
std::vector<chat::ChatUser> people(std::vector<std::pair<std::uint32_t, std::string>> list) {
  std::vector<chat::ChatUser> out;
  for (auto& [id, name] : list) out.push_back(member(id, std::move(name)));
  return out;
}

// General (slot 0, Ann, Bo and Cy) current, Arcade (slot 1) behind it and a
// private channel still waiting for its join.
ChatWindowModel three_tabs() {
  ChatWindowModel model;
  // The third argument of tab() is the slot. Leaving it out, as for Quiet Room, is what makes a
  // tab count as waiting for its join.
  std::vector<ChannelTab> tabs = {tab(pub(1033), "General", 0), tab(pub(1030), "Arcade", 1),
                                  tab(priv("Quiet Room"), "Quiet Room")};
  // Only General gets members. Cases that switch to Arcade rely on its roster being empty.
  tabs[0].members = people({{1, "Ann#1"}, {2, "Bo#2"}, {3, "Cy#3"}});
  model.restore_tabs(std::move(tabs));
  return model;
}

// Fills slots 0 to 6 with keys 1000 to 1006 and leaves no tab waiting, so the next unknown channel
// can neither take a tab nor be given a new one.
ChatWindowModel seven_joined_tabs() {
  ChatWindowModel model;
  std::vector<ChannelTab> tabs;
  for (std::uint8_t i = 0; i < 7; ++i) tabs.push_back(tab(pub(1000 + i), "Channel", i));
  model.restore_tabs(std::move(tabs));
  return model;
}

TEST(ChatWindowModel, EventsAnswerWithWhatChanged) {
  struct Case {
    const char* what;
    // A function rather than a model, so that each case starts from tabs no earlier case has
    // touched.
    std::function<ChatWindowModel()> start;
    std::function<WindowChanges(ChatWindowModel&)> event;
    WindowChanges changes;
  };
  const std::vector<Case> cases = {
      {"a join answer takes the waiting tab and says Joined",
       three_tabs,
       [](ChatWindowModel& m) {
         // The answer holds the channel, the window's own member id (9) and the slot (2).
         // TabRekeyed is expected even though the key is the one the tab already had.
         return m.apply_channel_joined({priv("Quiet Room"), 9, 2}, "Quiet Room", "9:05 AM");
       },
       {{C::TabRekeyed{2}}, {C::LineReplaced{2}}}},
      {"an answer under another key takes the first waiting tab",
       three_tabs,
       [](ChatWindowModel& m) {
         // No tab has key 1034, so the answer falls to the first tab without a slot, at position
         // 2.
         return m.apply_channel_joined({pub(1034), 9, 4}, "Trade", "9:05 AM");
       },
       {{C::TabRekeyed{2}}, {C::LineReplaced{2}}}},
      {"an answer with no tab waiting opens a tab",
       [] {
         ChatWindowModel m = three_tabs();
         (void)m.close_tab(2);
         // With Quiet Room closed, both remaining tabs hold slots, so the answer has to append a
         // tab at position 2.
         return m;
       },
       [](ChatWindowModel& m) {
         return m.apply_channel_joined({pub(1034), 9, 4}, "Trade", "9:05 AM");
       },
       {{C::TabInserted{2}}, {C::LineReplaced{2}}}},
      {"an eighth channel is left again",
       seven_joined_tabs,
       [](ChatWindowModel& m) {
         // Slot 9 is held by no tab, so the refusal carries true: the channel just entered has to
         // be left.
         return m.apply_channel_joined({pub(2000), 9, 9}, "Other", "9:05 AM");
       },
       {{C::ChannelRefused{9, true}}}},
      {"an eighth channel in a slot a tab holds is not left",
       seven_joined_tabs,
       [](ChatWindowModel& m) {
         // Slot 3 already belongs to the fourth tab. The flag is false because leaving by that
         // slot would hit the channel this tab shows.
         return m.apply_channel_joined({pub(2000), 9, 3}, "Other", "9:05 AM");
       },
       {{C::ChannelRefused{3, false}}}},
      {"a refused join takes its waiting tab",
       three_tabs,
       [](ChatWindowModel& m) { return m.apply_join_failure(priv("Quiet Room"), 305, "9:05 AM"); },
       {{C::TabRemoved{2}}, {C::OpenChannelsChanged{}}, {C::ChannelViewsStale{}}}},
      {"a refusal no tab waits for only says why",
       three_tabs,
       [](ChatWindowModel& m) { return m.apply_join_failure(std::nullopt, 12, "9:05 AM"); },
       {{C::ChannelViewsStale{}}}},
      {"a line for the current tab",
       three_tabs,
       [](ChatWindowModel& m) { return m.append_line(0, TranscriptBody::Notice{"n"}, "9:05 AM"); },
       {{C::LinesAppended{0, 0, 2, {"9:05 AM", TranscriptBody::Notice{"n"}}}}}},
      {"a chat line behind marks its tab",
       three_tabs,
       [](ChatWindowModel& m) {
         // The numbers in LinesAppended are the tab, the number of the first line kept, and one
         // past the number of the last line. Each prepared tab starts with one line, so the first
         // line added gives 0 and 2.
         return m.append_line(1, TranscriptBody::Chat{"hi", member(2, "Bo#2")}, "9:05 AM");
       },
       {{C::LinesAppended{1, 0, 2, {"9:05 AM", TranscriptBody::Chat{"hi", member(2, "Bo#2")}}}},
        {C::TabMarked{1, true}}}},
      {"another chat line behind a tab unread already changes only its lines",
       [] {
         ChatWindowModel m = three_tabs();
         (void)m.append_line(1, TranscriptBody::Chat{"hi", member(2, "Bo#2")}, "9:05 AM");
         return m;
       },
       [](ChatWindowModel& m) {
         // The tab was marked by the line before, so no second TabMarked comes. The end is 3: the
         // join line, "hi" and "again".
         return m.append_line(1, TranscriptBody::Chat{"again", member(2, "Bo#2")}, "9:06 AM");
       },
       {{C::LinesAppended{1, 0, 3, {"9:06 AM", TranscriptBody::Chat{"again", member(2, "Bo#2")}}}}}},
      {"a line for a slot no tab holds changes nothing",
       three_tabs,
       [](ChatWindowModel& m) { return m.append_line(6, TranscriptBody::Notice{"n"}, "9:05 AM"); },
       {}},
      {"the bound drops the oldest 500 lines: the first kept is numbered 500",
       [] {
         ChatWindowModel m = three_tabs();
         // Fills the transcript exactly to the limit, so the very next line is the one that sets
         // off the trim.
         m.edit_tabs()->front().transcript.assign(kTranscriptLimit, {"9:00 AM", TranscriptBody::Notice{"old"}});
         return m;
       },
       [](ChatWindowModel& m) { return m.append_line(0, TranscriptBody::Notice{"new"}, "9:05 AM"); },
       {{C::LinesAppended{0, kTranscriptTrim, kTranscriptLimit + 1, {"9:05 AM", TranscriptBody::Notice{"new"}}}}}},
      {"the current tab's new list is a roster diff; another tab's is silent",
       three_tabs,
       [](ChatWindowModel& m) {
         const auto now = std::chrono::steady_clock::now();
         m.store_roster({people({{1, "Ann#1"}, {3, "Cy#3"}, {4, "Di#4"}}), true, 0}, now);
         m.store_roster({people({{5, "Ed#5"}}), true, 1}, now);
         // Stored lists take effect at the flush. Going from Ann, Bo, Cy to Ann, Cy, Di removes
         // old row 1 (Bo) and inserts new row 2 (Di); slot 1 is not the current tab, so Ed brings
         // no record.
         return m.flush_rosters();
       },
       {{C::RosterReplaced{0, {.removed = {1}, .inserted = {2}}}}}},
      {"the stage",
       three_tabs,
       [](ChatWindowModel& m) { return m.set_stage(ConnectionStage::Connecting); },
       {{C::StageChanged{ConnectionStage::Offline, ConnectionStage::Connecting}}}},
  };
  for (const Case& c : cases) {
    ChatWindowModel model = c.start();
    EXPECT_EQ(c.event(model), c.changes) << c.what;
  }
}

TEST(ChatWindowModel, DecisionsAnswerWithWhatChanged) {
  struct Case {
    const char* what;
    std::function<WindowChanges(ChatWindowModel&)> decision;
    WindowChanges changes;
    std::size_t current;
  };
  // Every case starts from three_tabs() with General current. Filtering by "cy" takes out rows 0
  // and 1, Ann and Bo, and keeps Cy#3, so case does not matter in the match.
  const std::vector<Case> cases = {
      {"filtering the roster",
       [](ChatWindowModel& m) { return m.set_roster_filter("cy"); },
       {{C::RosterFiltered{{.removed = {0, 1}}}}},
       0},
      {"the same filter again", [](ChatWindowModel& m) { return m.set_roster_filter(""); }, {}, 0},
      {"a tab chosen on the bar loses its mark and the filter",
       [](ChatWindowModel& m) {
         m.edit_tabs()->at(1).unread = true;
         (void)m.set_roster_filter("cy");
         // Choosing a tab on the bar clears the filter as well, so RosterFiltered is expected; its
         // diff is empty because Arcade has no members to show.
         return m.select_tab(1);
       },
       {{C::CurrentTabChanged{1}}, {C::TabMarked{1, false}}, {C::RosterFiltered{}}},
       1},
      {"a tab shown from the join list keeps the filter",
       [](ChatWindowModel& m) {
         (void)m.set_roster_filter("cy");
         // Unlike select_tab, show_tab leaves the filter alone, so the change of tab is the only
         // record.
         return m.show_tab(1);
       },
       {{C::CurrentTabChanged{1}}},
       1},
      {"a tab past the end", [](ChatWindowModel& m) { return m.select_tab(3); }, {}, 0},
      {"closing the current tab",
       [](ChatWindowModel& m) { return m.close_tab(0); },
       {{C::TabRemoved{0}}, {C::CurrentTabChanged{0}}, {C::OpenChannelsChanged{}}},
       0},
      {"closing a tab before the current one",
       [](ChatWindowModel& m) {
         (void)m.select_tab(2);
         // Quiet Room was current at position 2 and stays current, but its position drops to 1,
         // which is why CurrentTabChanged is still reported.
         return m.close_tab(0);
       },
       {{C::TabRemoved{0}}, {C::CurrentTabChanged{1}}, {C::OpenChannelsChanged{}}},
       1},
      {"opening a tab to join",
       [](ChatWindowModel& m) {
         // The new tab goes to the end, position 3, and becomes current at once, before any answer
         // has come.
         return m.open_joining_tab(club(42), "Crew", "9:05 AM", std::chrono::steady_clock::now());
       },
       {{C::TabInserted{3}}, {C::CurrentTabChanged{3}}, {C::OpenChannelsChanged{}}},
       3},
  };
  for (const Case& c : cases) {
    ChatWindowModel model = three_tabs();
    EXPECT_EQ(c.decision(model), c.changes) << c.what;
    EXPECT_EQ(model.current_tab(), c.current) << c.what;
  }
}

// The roster's rows come from the model's one scan; whatever writes the
// tabs, the filter or the current tab, the rows follow.
TEST(ChatWindowModel, ShownMembersFollowEveryWrite) {
  ChatWindowModel model = three_tabs();
  EXPECT_EQ(model.shown_members().ids, (std::vector<std::uint32_t>{1, 2, 3}));
  (void)model.set_roster_filter("b");
  // The first list holds positions among the tab's members, the second their ids: "b" keeps only
  // Bo, at position 1 with id 2.
  EXPECT_EQ(model.shown_members(), (ShownMembers{{1}, {2}}));
  EXPECT_EQ(model.shown_member(0)->id, 2u);
  // shown_member() counts filtered rows, so row 1 is empty here although the tab has three
  // members.
  EXPECT_FALSE(model.shown_member(1).has_value());
  // Writes the member list directly, with no roster event. The filter "b" still applies, and Bea
  // passes it.
  model.edit_tabs()->front().members.push_back(member(8, "Bea#8"));
  EXPECT_EQ(model.shown_members().ids, (std::vector<std::uint32_t>{2, 8}));
  (void)model.select_tab(1);
  EXPECT_TRUE(model.shown_members().ids.empty());
  EXPECT_TRUE(model.roster_filter().isEmpty());
  model.reset({tab(pub(1033), "General", 0)});
  EXPECT_TRUE(model.shown_members().ids.empty()) << "the new session's tab has no members yet";
}

TEST(ChatWindowModel, JoinsExpireAndANewSessionForgetsThem) {
  const auto now = std::chrono::steady_clock::now();
  ChatWindowModel model = three_tabs();
  // Only Quiet Room lacks a slot, so it alone is entered as a pending join, stamped with now.
  model.expect_waiting_joins(now);
  ASSERT_EQ(model.pending_joins().size(), 1u);
  EXPECT_TRUE(model.take_expired_joins(now + std::chrono::seconds(14)).empty());
  // A join whose age equals the limit has already expired, and taking it hands it to the caller.
  const std::vector<PendingJoin> expired = model.take_expired_joins(now + kJoinAnswerLimit);
  ASSERT_EQ(expired.size(), 1u);
  EXPECT_EQ(expired[0].channel, priv("Quiet Room"));

  (void)model.open_joining_tab(club(42), "Crew", "9:05 AM", now);
  (void)model.set_roster_filter("x");
  // Stored but not flushed, so that an update is waiting when reset() has to drop it.
  model.store_roster({people({{1, "Ann#1"}}), true, 0}, now);
  model.reset({tab(pub(1033), "General")});
  EXPECT_TRUE(model.pending_joins().empty());
  EXPECT_FALSE(model.roster_updates().waiting());
  EXPECT_TRUE(model.roster_filter().isEmpty());
  EXPECT_EQ(model.current_tab(), 0u);
}

// A group's name reaches the notices of its own joins, found by the join
// they tell of: a notice of another channel's join in the group's tab keeps
// its words, though they read the same as the group's old name.
TEST(ChatWindowModel, AGroupsNameReachesOnlyTheNoticesOfItsJoins) {
  // The tab joins as a private channel, is answered as group 42 and then gets the name Crew from
  // the group update.
  ChatWindowModel model;
  model.restore_tabs({tab(pub(1033), "General", 0)});
  // A private channel named as the group is before it has a name,
  (void)model.open_joining_tab(priv("Group 42"), "Group 42", "9:00 AM", std::chrono::steady_clock::now());
  (void)model.tell_error("a notice of the network thread", "9:01 AM");
  // answered as the group: the waiting tab takes the answer.
  (void)model.apply(Event::ChannelJoined{club(42), 9, 1}, "9:02 AM");
  (void)model.apply(Event::GroupUpdate{"Crew", 42, false, true, 0, 1}, "9:03 AM");
  const auto tabs = model.tabs();
  ASSERT_EQ(tabs->size(), 2u);
  EXPECT_EQ(tabs->at(1).name, "Crew");
  std::vector<std::string> texts;
  for (const TranscriptEntry& line : tabs->at(1).transcript)
    texts.push_back(std::visit([](const auto& body) { return body.text; }, line.body.value));
  // The error line stands between the two notices, and the answer added a line of its own. Only
  // that one tells of the group's join and takes the new name; the first still belongs to the
  // private channel.
  EXPECT_EQ(texts,
            (std::vector<std::string>{"Joining Group 42\u2026", "a notice of the network thread", "Joined Crew."}));
}

// Every line keeps to the transcript's bound, the lines of join answers
// too; their records say what they always said.
TEST(ChatWindowModel, JoinAnswersKeepToTheBound) {
  using Clock = std::chrono::steady_clock;
  // Membership lines hold no "Joining" notice to replace, so an answer in a full tab has to add a
  // line and thereby set off the trim.
  const auto full = [](ChatWindowModel& m, std::size_t tab) {
    m.edit_tabs()->at(tab).transcript.assign(kTranscriptLimit, {"9:00 AM", TranscriptBody::Membership{"old"}});
  };
  struct Case {
    const char* what;
    std::function<WindowChanges(ChatWindowModel&)> event;
    std::size_t tab;
    WindowChanges changes;
  };
  const std::vector<Case> cases = {
      {"a join answer with no notice waiting",
       [&](ChatWindowModel& m) {
         full(m, 2);
         // The record is still LineReplaced, although the line was added and old ones were
         // dropped.
         return m.apply(Event::ChannelJoined{priv("Quiet Room"), 9, 2}, "9:05 AM").window;
       },
       2,
       {{C::TabRekeyed{2}}, {C::LineReplaced{2}}}},
      {"a refusal",
       [&](ChatWindowModel& m) {
         full(m, 0);
         // A refusal that names no channel writes its line in the current tab, which is why tab 0
         // is the one filled.
         return m.apply(Event::JoinFailed{std::nullopt, 12}, "9:05 AM").window;
       },
       0,
       {{C::ChannelViewsStale{}}}},
      {"a join unanswered",
       [&](ChatWindowModel& m) {
         full(m, 0);
         const auto now = Clock::now();
         (void)m.open_joining_tab(pub(1034), "New Player", "9:05 AM", now);
         (void)m.show_tab(0);
         WindowChanges changes;
         // Quiet Room was never entered as pending, so the loop runs once, for New Player. The tab
         // opened for it had become current; going back to tab 0 first makes the failure line land
         // in the full transcript.
         for (const PendingJoin& join : m.take_expired_joins(now + kJoinAnswerLimit))
           changes = m.apply_join_failure(join.channel, std::nullopt, "9:05 AM");
         return changes;
       },
       0,
       {{C::TabRemoved{3}}, {C::OpenChannelsChanged{}}, {C::ChannelViewsStale{}}}},
  };
  for (const Case& c : cases) {
    ChatWindowModel model = three_tabs();
    EXPECT_EQ(c.event(model), c.changes) << c.what;
    const auto tabs = model.tabs();
    // One line over the limit cuts kTranscriptTrim lines, which leaves the limit less the trim
    // plus the new line.
    EXPECT_EQ(tabs->at(c.tab).transcript.size(), kTranscriptLimit - kTranscriptTrim + 1) << c.what;
  }
}

}  // namespace
