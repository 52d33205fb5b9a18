/*
 * Feeds whole member lists and new filters to a ChatWindowModel and checks the row changes it
 * reports against the members it then shows. A list goes in through store_roster and comes out of
 * flush_rosters as a change record, whose rows say what was removed, inserted and updated, or that
 * the table must reload. The reference is a scan of the new list by shown_members_of, which knows
 * nothing of the list before. Removed rows are counted in the old table, inserted and updated rows
 * in the new one.
 */
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/model/roster_rows.hpp"
#include "chat_samples.hpp"

namespace {

using namespace app::desktop;
using namespace chat_samples;
using C = WindowChange;

// The id ties a member of one list to the same member of the next; name and presence may differ
// between the two.
struct Person {
  std::uint32_t id;
  std::string name;
  chat::PresenceState presence = chat::PresenceState::Available;
};

std::vector<chat::ChatUser> people(const std::vector<Person>& list) {
  std::vector<chat::ChatUser> out;
  for (const Person& p : list) {
    chat::ChatUser u = member(p.id, p.name);
    u.presence_state = p.presence;
    out.push_back(std::move(u));
  }
  return out;
}

// General (slot 0) current with `members`, the filter set to `filter`.
ChatWindowModel general(std::vector<chat::ChatUser> members, const QString& filter = {}) {
  // The second tab is there so that a list can also arrive for a slot that is not on screen.
  ChatWindowModel model;
  std::vector<ChannelTab> tabs = {tab(pub(1033), "General", 0), tab(pub(1030), "Arcade", 1)};
  tabs[0].members = std::move(members);
  model.restore_tabs(std::move(tabs));
  if (!filter.isEmpty()) (void)model.set_roster_filter(filter);
  return model;
}

// Stores one list and flushes it at once, with no timer in between, so the records returned belong
// to this list alone. Slot 0 is the tab on screen.
WindowChanges flush(ChatWindowModel& model, std::vector<chat::ChatUser> members, std::uint8_t slot = 0) {
  model.store_roster({std::move(members), true, slot}, std::chrono::steady_clock::now());
  return model.flush_rosters();
}

// What a model that never saw the old list shows for the current tab.
ShownMembers found_afresh(const ChatWindowModel& model) {
  const auto tabs = model.tabs();
  return shown_members_of((*tabs)[model.current_tab()].members, RosterFilter(model.roster_filter()));
}

// Without a filter each member stands at row id - 1. The filter "a" leaves Ann at row 0 and Dana
// at row 1, which is what the filtered cases count from.
const std::vector<Person> kFive = {{1, "Ann#1"}, {2, "Bo#2"}, {3, "Cy#3"}, {4, "Dana#4"}, {5, "Ed#5"}};

TEST(RosterRows, ANewListIsToldRowByRow) {
  struct Case {
    const char* what;
    QString filter;
    std::vector<Person> after;
    RosterRowChanges rows;
  };
  // In the first case Bo goes from row 1 of the old table and Flo comes in at row 4 of the new
  // one. With the filter "a", Barb comes in at row 1, between Ann and Dana, although she stands at
  // the same place in the list as Bo did.
  const std::vector<Case> cases = {
      {"one leaves, one joins",
       {},
       {{1, "Ann#1"}, {3, "Cy#3"}, {4, "Dana#4"}, {5, "Ed#5"}, {6, "Flo#6"}},
       {.removed = {1}, .inserted = {4}}},
      {"only presences change: those rows redraw in place",
       {},
       {{1, "Ann#1"},
        {2, "Bo#2", chat::PresenceState::Away},
        {3, "Cy#3"},
        {4, "Dana#4", chat::PresenceState::InGame},
        {5, "Ed#5"}},
       {.updated = {1, 3}}},
      {"the same list again changes nothing", {}, kFive, {}},
      {"a new name in the same place redraws its row",
       {},
       {{1, "Ann#1"}, {2, "Bob#2"}, {3, "Cy#3"}, {4, "Dana#4"}, {5, "Ed#5"}},
       {.updated = {1}}},
      {"a new name that moves a shown member reloads",
       {},
       {{1, "Ann#1"}, {3, "Cy#3"}, {4, "Dana#4"}, {5, "Ed#5"}, {2, "Zed#2"}},
       {.reload = true}},
      {"a member who moves among hidden ones changes no row",
       "a",
       {{1, "Ann#1"}, {3, "Cy#3"}, {4, "Dana#4"}, {2, "Dz#2"}, {5, "Ed#5"}},
       {}},
      {"a renamed member the filter now lets through comes in",
       "a",
       {{1, "Ann#1"}, {2, "Barb#2"}, {3, "Cy#3"}, {4, "Dana#4"}, {5, "Ed#5"}},
       {.inserted = {1}}},
      {"a renamed member the filter now hides goes",
       "a",
       {{1, "Ann#1"}, {2, "Bo#2"}, {3, "Cy#3"}, {4, "Doug#4"}, {5, "Ed#5"}},
       {.removed = {1}}},
      {"hidden members come and go unseen; a shown one leaves",
       "a",
       {{2, "Bo#2"}, {3, "Cy#3"}, {7, "Cyd#7"}, {4, "Dana#4"}},
       {.removed = {0}}},
      {"everyone leaves", {}, {}, {.removed = {0, 1, 2, 3, 4}}},
  };
  for (const Case& c : cases) {
    ChatWindowModel model = general(people(kFive), c.filter);
    // A flush for the current tab gives exactly one record even when no row changed; its rows are
    // then empty.
    EXPECT_EQ(flush(model, people(c.after)), (WindowChanges{{C::RosterReplaced{0, c.rows}}})) << c.what;
    EXPECT_EQ(model.shown_members(), found_afresh(model)) << c.what;
  }
}

// The limit is on the number of rows, not on the runs they form: the members who leave here are
// scattered, one in every four.
TEST(RosterRows, TwentyFourRowsSlideAndTwentyFiveReload) {
  std::vector<Person> many;
  for (std::uint32_t i = 0; i < 100; ++i) many.push_back({i + 1, "M" + std::to_string(1000 + i)});
  for (const std::size_t gone : {24u, 25u}) {
    std::vector<Person> fewer;
    // Leaves out i = 1, 5, 9 and so on, the first `gone` of them. The 24th is i = 93; i = 97 has i
    // / 4 = 24 and goes only when gone is 25.
    for (std::size_t i = 0; i < many.size(); ++i)
      if (i % 4 != 1 || i / 4 >= gone) fewer.push_back(many[i]);
    ChatWindowModel model = general(people(many));
    const WindowChanges changes = flush(model, people(fewer));
    ASSERT_EQ(changes.size(), 1u);
    const RosterRowChanges& rows = changes[0].as<C::RosterReplaced>()->rows;
    EXPECT_EQ(rows.reload, gone == 25) << gone;
    // A reload carries no row numbers, so the list of removed rows is empty then rather than 25
    // long.
    EXPECT_EQ(rows.removed.size(), gone == 25 ? 0u : 24u);
    EXPECT_EQ(model.shown_members(), found_afresh(model));
  }
}

// The ids kept for the walk must follow every way the members change:
// lines in between, another tab's list, the tabs written by hand, a list
// that names an id twice.
TEST(RosterRows, TheKeptRowsFollowEveryWriteOfTheTabs) {
  ChatWindowModel model = general(people(kFive));
  (void)model.shown_members();
  (void)model.append_line(0, TranscriptBody::Notice{"a line"}, "9:05 AM");
  EXPECT_TRUE(flush(model, people({{2, "Bo#2"}}), 1).empty()) << "another tab's list is silent";
  EXPECT_EQ(flush(model, people({{1, "Ann#1"}, {2, "Bo#2"}, {3, "Cy#3"}, {5, "Ed#5"}})),
            (WindowChanges{{C::RosterReplaced{0, {.removed = {3}}}}}));

  // Zoe gets into the tab without a flush. Had the kept ids missed her, the next list would report
  // her as inserted at row 3 instead of naming only Bo's row 1 as removed.
  model.edit_tabs()->front().members.push_back(people({{9, "Zoe#9"}}).front());
  EXPECT_EQ(flush(model, people({{1, "Ann#1"}, {3, "Cy#3"}, {5, "Ed#5"}, {9, "Zoe#9"}})),
            (WindowChanges{{C::RosterReplaced{0, {.removed = {1}}}}}))
      << "a member written by hand counts as there";

  // Named twice: told by the ids shown alone, every kept row redrawn.
  EXPECT_EQ(flush(model, people({{1, "Ann#1"}, {3, "Cy#3"}, {3, "Cy#3"}})),
            (WindowChanges{{C::RosterReplaced{0, {.reload = true}}}}));
  // The id named twice takes two rows here, just as in a fresh scan.
  EXPECT_EQ(model.shown_members(), found_afresh(model));
  EXPECT_EQ(flush(model, people({{1, "Ann#1"}, {3, "Cy#3"}, {4, "Dana#4"}})),
            (WindowChanges{{C::RosterReplaced{0, {.reload = true}}}}))
      << "the list after it is told by the ids shown alone too";
  EXPECT_EQ(flush(model, people({{1, "Ann#1"}, {3, "Cy#3"}, {4, "Dana#4"}, {5, "Ed#5"}})),
            (WindowChanges{{C::RosterReplaced{0, {.inserted = {3}}}}}))
      << "a list with each id once is walked again";
  EXPECT_EQ(model.shown_members(), found_afresh(model));
}

// Whatever a new list does, the rows the change names turn the rows shown
// before into the rows shown after, and the model shows what a fresh scan
// of the new list shows.
TEST(RosterRows, RandomListsKeepTheRowsTrue) {
  // The seed is fixed so that a failing round comes up again on the next run.
  std::mt19937 random(20261215);
  // Gives 0 to n - 1. n must not be 0, which is why the edits below look for an empty list first.
  const auto pick = [&](int n) { return int(random() % std::uint32_t(n)); };
  static const char* const kNames[] = {"ann", "Bo", "cara", "Dan", "eve", "Zoë", "al", "Bea"};
  std::vector<Person> list;
  std::uint32_t next_id = 1;
  // Lists are handed over in the order of their lower-cased names, equal names by id, so a rename
  // can move a member and give a reload.
  const auto sorted = [](std::vector<Person> v) {
    std::stable_sort(v.begin(), v.end(), [](const Person& a, const Person& b) {
      const QString x = QString::fromStdString(a.name).toLower(), y = QString::fromStdString(b.name).toLower();
      return x != y ? x < y : a.id < b.id;
    });
    return v;
  };
  for (int i = 0; i < 40; ++i) list.push_back({next_id++, std::string(kNames[pick(8)]) + std::to_string(pick(50))});
  list = sorted(list);
  ChatWindowModel model = general(people(list));
  for (int round = 0; round < 300; ++round) {
    // The filter changes before `before` is taken; otherwise the rows it moves would be blamed on
    // the list flushed later in the round. One or two letters of a name are used.
    if (round % 50 == 0) (void)model.set_roster_filter(QString::fromUtf8(kNames[pick(8)]).left(1 + pick(2)));
    // This must be a copy, and so must the old members below, because the flush replaces what the
    // model holds.
    const ShownMembers before = model.shown_members();
    std::vector<chat::ChatUser> old_members = model.tabs()->front().members;
    std::vector<Person> next = list;
    // One to four edits, which may hit the same member or undo each other, so a round may also
    // change nothing.
    for (int edits = 1 + pick(4); edits > 0; --edits) {
      switch (pick(4)) {
        case 0: next.push_back({next_id++, std::string(kNames[pick(8)]) + std::to_string(pick(50))}); break;
        case 1:
          if (!next.empty()) next.erase(next.begin() + pick(int(next.size())));
          break;
        case 2:
          if (!next.empty()) next[std::size_t(pick(int(next.size())))].presence = chat::PresenceState(pick(6));
          break;
        case 3:
          if (!next.empty())
            next[std::size_t(pick(int(next.size())))].name = std::string(kNames[pick(8)]) + std::to_string(pick(50));
          break;
      }
    }
    list = sorted(next);
    const WindowChanges changes = flush(model, people(list));
    ASSERT_EQ(changes.size(), 1u);
    const RosterRowChanges& rows = changes[0].as<C::RosterReplaced>()->rows;
    const ShownMembers& after = model.shown_members();
    ASSERT_EQ(after, found_afresh(model)) << "round " << round;
    // A reload names no rows to replay; the comparison with the fresh scan has already covered
    // this round.
    if (rows.reload) continue;
    std::vector<std::uint32_t> moved = before.ids;
    // Rows are erased from the last to the first so that the numbers still to come stay valid.
    // With {1, 3} taken forwards, erasing row 1 would shift old row 3 to 2, and the second step
    // would erase old row 4.
    for (auto it = rows.removed.rbegin(); it != rows.removed.rend(); ++it) moved.erase(moved.begin() + *it);
    // Inserted rows are final positions in ascending order, so this loop runs forwards and after
    // the removals: each insertion finds the rows before it already in place.
    for (const int row : rows.inserted) moved.insert(moved.begin() + row, after.ids[std::size_t(row)]);
    ASSERT_EQ(moved, after.ids) << "round " << round;
    // Every kept row whose member reads otherwise is named, and no other.
    const auto tabs = model.tabs();
    for (std::size_t row = 0; row < after.ids.size(); ++row) {
      if (std::binary_search(rows.inserted.begin(), rows.inserted.end(), int(row))) continue;
      // A row is not an index into the members while a filter hides some of them; positions
      // translates the one into the other.
      const chat::ChatUser& now = tabs->front().members[after.positions[row]];
      const auto was =
          std::find_if(old_members.begin(), old_members.end(), [&](const chat::ChatUser& m) { return m.id == now.id; });
      ASSERT_NE(was, old_members.end());
      // Tests both directions: a changed member left out of updated fails, and so does an
      // unchanged one that is named. The binary search relies on updated being ascending.
      EXPECT_EQ(std::binary_search(rows.updated.begin(), rows.updated.end(), int(row)), !(*was == now))
          << "round " << round << " row " << row;
    }
  }
}

TEST(RosterRows, AFilterTellsWhichRowsComeAndGo) {
  struct Case {
    const char* what;
    QString from;
    QString to;
    RosterRowChanges rows;
  };
  // Narrowing from all five to "a" keeps Ann and Dana, so rows 1, 2 and 4 go. From "bo" to "cy"
  // the only row is replaced: 0 goes from the old table and 0 comes into the new.
  const std::vector<Case> cases = {
      {"narrowing hides rows", "", "a", {.removed = {1, 2, 4}}},
      {"widening shows them again", "a", "", {.inserted = {1, 2, 4}}},
      {"another word swaps rows", "bo", "cy", {.removed = {0}, .inserted = {0}}},
      {"white space around the same word changes no row", "a", " a ", {}},
  };
  for (const Case& c : cases) {
    ChatWindowModel model = general(people(kFive), c.from);
    EXPECT_EQ(model.set_roster_filter(c.to), (WindowChanges{{C::RosterFiltered{c.rows}}})) << c.what;
  }
  std::vector<Person> many;
  // Half of the sixty names contain "odd", so the filter takes 30 rows away, more than the 24 that
  // are still told one by one.
  for (std::uint32_t i = 0; i < 60; ++i) many.push_back({i + 1, (i % 2 ? "Odd" : "Even") + std::to_string(i)});
  ChatWindowModel model = general(people(many));
  EXPECT_EQ(model.set_roster_filter("odd"), (WindowChanges{{C::RosterFiltered{{.reload = true}}}}))
      << "30 rows going reload the table";
}

}  // namespace
