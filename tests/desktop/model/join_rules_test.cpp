#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/desktop/model/join_rules.hpp"
#include "chat_samples.hpp"

namespace {

using namespace app::desktop;
using namespace chat_samples;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const Clock::time_point t0 = Clock::time_point() + std::chrono::hours(1);

chat::ChatEvent::ChannelJoined joined(const chat::ChatChannel& c, std::uint8_t index, std::uint32_t me = 77) {
  return {c, me, index};
}

TEST(JoinRules, ConfirmedJoinChoosesItsTab) {
  struct Case {
    const char* what;
    std::vector<ChannelTab> tabs;
    chat::ChatChannel answer;
    std::size_t chosen;
    std::size_t line_tab;
    std::size_t count_after;
  };
  const std::vector<Case> cases = {
      {"no tab: a new tab", {}, pub(1030), 0, 0, 1},
      {"waiting tab of the same key, not the first waiting one",
       {tab(club(9), "Group 9"), tab(pub(1030), "Arcade")},
       pub(1030),
       1,
       1,
       2},
      {"only a joined tab has the key: the first waiting tab takes it",
       {tab(pub(1030), "Arcade", 3), tab(club(9), "Group 9")},
       pub(1030),
       1,
       1,
       2},
      {"nothing waits: a new tab at the end", {tab(pub(1030), "Arcade", 3)}, pub(1034), 1, 1, 2},
      {"an earlier tab still holds the slot: it gets the line",
       {tab(pub(1030), "Arcade", 4), tab(pub(1034), "New Player")},
       pub(1034),
       1,
       0,
       2},
  };
  for (const Case& c : cases) {
    std::vector<ChannelTab> tabs = c.tabs;
    std::size_t current = 0;
    std::vector<PendingJoin> pending;
    const JoinedOutcome out = apply_channel_joined(tabs, current, pending, joined(c.answer, 4), "Title", "9:05 AM");
    EXPECT_EQ(out.tab, c.chosen) << c.what;
    EXPECT_EQ(out.line_tab, c.line_tab) << c.what;
    ASSERT_EQ(tabs.size(), c.count_after) << c.what;
    const ChannelTab& t = tabs[out.tab];
    EXPECT_EQ(t.channel, c.answer) << c.what;
    EXPECT_EQ(t.slot, 4) << c.what;
    EXPECT_EQ(t.local_member, 77u) << c.what;
    EXPECT_EQ(t.name, "Title") << c.what;
    EXPECT_EQ(last_text(tabs[out.line_tab]), "Joined Title.") << c.what;
  }
}

TEST(JoinRules, JoinedReplacesTheJoiningLineAndKeepsItsTime) {
  std::vector<ChannelTab> tabs = {tab(pub(1033), "General", std::nullopt, "8:59 AM")};
  std::size_t current = 3;
  std::vector<PendingJoin> pending;
  apply_channel_joined(tabs, current, pending, joined(pub(1033), 1), "General", "9:05 AM");
  ASSERT_EQ(tabs[0].transcript.size(), 1u);
  EXPECT_EQ(tabs[0].transcript[0].time, "8:59 AM");
  EXPECT_EQ(last_text(tabs[0]), "Joined General.");
  EXPECT_EQ(current, 0u) << "a lone tab becomes current";

  // A second answer for the same tab finds no "Joining " line: a new one.
  apply_channel_joined(tabs, current, pending, joined(pub(1033), 1), "General", "9:06 AM");
  ASSERT_EQ(tabs[0].transcript.size(), 2u);
  EXPECT_EQ(tabs[0].transcript[1].time, "9:06 AM");

  // A new tab made for an answer nobody waited for reads the same way.
  std::vector<ChannelTab> none;
  apply_channel_joined(none, current, pending, joined(club(5), 2), "Friday Cup", "9:07 AM");
  ASSERT_EQ(none[0].transcript.size(), 1u);
  EXPECT_EQ(none[0].transcript[0].time, "9:07 AM");
  EXPECT_EQ(last_text(none[0]), "Joined Friday Cup.");
}

TEST(JoinRules, RepeatedAnswerForAShownChannelOnlySaysJoined) {
  // Whatever else is open, a second answer naming a key and slot a tab
  // holds makes no tab and takes no waiting tab.
  const std::vector<std::vector<ChannelTab>> cases = {
      {tab(pub(1030), "Arcade", 3)},
      {tab(pub(1030), "Arcade", 3), tab(club(9), "Group 9")},
      {tab(pub(1033), "General", 0), tab(pub(1030), "Arcade", 3), tab(priv("x"), "x")},
  };
  for (const auto& before : cases) {
    std::vector<ChannelTab> tabs = before;
    std::size_t current = 0;
    std::vector<PendingJoin> pending = {{club(9), t0}};
    EXPECT_TRUE(repeats_joined_tab(tabs, joined(pub(1030), 3)));
    const JoinedOutcome out = apply_channel_joined(tabs, current, pending, joined(pub(1030), 3), "Arcade", "9:05 AM");
    ASSERT_EQ(tabs.size(), before.size());
    for (std::size_t i = 0; i < tabs.size(); ++i) {
      EXPECT_EQ(tabs[i].channel, before[i].channel) << i;
      EXPECT_EQ(tabs[i].slot, before[i].slot) << i;
    }
    EXPECT_EQ(tabs[out.tab].channel, pub(1030));
    EXPECT_EQ(out.line_tab, out.tab);
    EXPECT_EQ(last_text(tabs[out.tab]), "Joined Arcade.");
    EXPECT_EQ(pending.size(), 1u) << "the other tab's join still waits";
  }
  // The same slot under another key is a new channel in that slot, and the
  // same key in another slot is not the tab shown either.
  const std::vector<ChannelTab> arcade = {tab(pub(1030), "Arcade", 3)};
  EXPECT_FALSE(repeats_joined_tab(arcade, joined(pub(1034), 3)));
  EXPECT_FALSE(repeats_joined_tab(arcade, joined(pub(1030), 4)));
}

TEST(JoinRules, AnswerSettlesThePendingJoinItAnswers) {
  // Answered under its own key: that key's entries go, others stay.
  std::vector<ChannelTab> tabs = {tab(pub(1030), "Arcade"), tab(club(9), "Group 9")};
  std::size_t current = 0;
  std::vector<PendingJoin> pending = {{pub(1030), t0}, {club(9), t0}};
  apply_channel_joined(tabs, current, pending, joined(pub(1030), 1), "Arcade", "9:05 AM");
  EXPECT_EQ(pending, (std::vector<PendingJoin>{{club(9), t0}}));

  // Answered under another key: the re-keyed tab's own join is settled too,
  // so it cannot expire later as "Could not join" for a join that worked.
  tabs = {tab(pub(1030), "Arcade", 1), tab(priv("Clan Night"), "Clan Night")};
  pending = {{priv("Clan Night"), t0}, {club(9), t0}};
  apply_channel_joined(tabs, current, pending, joined(priv("clan night"), 2), "clan night", "9:05 AM");
  EXPECT_EQ(tabs[1].channel, priv("clan night"));
  EXPECT_EQ(pending, (std::vector<PendingJoin>{{club(9), t0}}));
  auto expired = take_expired_joins(pending, t0 + std::chrono::seconds(20));
  ASSERT_EQ(expired.size(), 1u);
  EXPECT_EQ(expired[0].channel, club(9));
}

TEST(JoinRules, FailureTexts) {
  struct Case {
    std::optional<chat::ChatChannel> channel;
    std::optional<std::uint16_t> reason;
    const char* text;
  };
  const Case cases[] = {
      {pub(1033), 305, "General no longer exists."},
      {pub(1029), 7, "Could not join Public 1029 (Battle.net reason 7)."},
      {club(42), std::nullopt, "Could not join Group 42."},
      {priv("Clan Night"), 0, "Could not join Clan Night (Battle.net reason 0)."},
      {std::nullopt, 12, "Could not join that channel (Battle.net reason 12)."},
      {std::nullopt, 305, "that channel no longer exists."},
      {std::nullopt, std::nullopt, "Could not join that channel."},
  };
  for (const Case& c : cases) EXPECT_EQ(join_failure_text(c.channel, c.reason), c.text);
}

TEST(JoinRules, CurrentTabAfterARemovedTab) {
  struct Case {
    std::size_t current, removed, count, expected;
  };
  const Case cases[] = {
      {2, 0, 2, 1},  // a tab before the current one: the same tab stays current
      {1, 1, 2, 0},  // the current tab: the one before it
      {0, 0, 2, 0},  // the first and current: the new first tab
      {0, 2, 2, 0},  // a tab after the current one: nothing moves
      {0, 0, 1, 0},  // the last tab went and a General tab replaced it
      {5, 1, 3, 2},  // a current index past the end is pulled back
  };
  for (const Case& c : cases)
    EXPECT_EQ(current_after_join_failure(c.current, c.removed, c.count), c.expected)
        << c.current << " " << c.removed << " " << c.count;
}

TEST(JoinRules, RefusedJoinRemovesItsWaitingTab) {
  std::vector<ChannelTab> tabs = {tab(pub(1030), "Arcade", 1), tab(pub(1033), "General"), tab(club(3), "Group 3", 2)};
  std::size_t current = 2;
  std::vector<PendingJoin> pending = {{pub(1033), t0}};
  const auto out = apply_join_failure(tabs, current, pending, pub(1033), 305, "9:05 AM");
  EXPECT_TRUE(out.removed);
  EXPECT_TRUE(pending.empty());
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_EQ(current, 1u);
  EXPECT_EQ(tabs[1].name, "Group 3");
  EXPECT_EQ(last_text(tabs[1]), "General no longer exists.");
  EXPECT_TRUE(tabs[1].transcript.back().body.as<TranscriptBody::Error>());

  // The only tab fails: General takes its place and shows the line.
  tabs = {tab(club(8), "Group 8")};
  current = 0;
  apply_join_failure(tabs, current, pending, club(8), std::nullopt, "9:06 AM");
  ASSERT_EQ(tabs.size(), 1u);
  EXPECT_EQ(tabs[0].channel, pub(1033));
  EXPECT_EQ(tabs[0].transcript.size(), 2u);
  EXPECT_EQ(last_text(tabs[0]), "Could not join Group 8.");
}

TEST(JoinRules, RefusalWithoutChannelLeavesTheCurrentChannelUsable) {
  // Nothing tells which join was refused; the healthy current channel keeps
  // its complete roster, and with it its composer.
  std::vector<ChannelTab> tabs = {tab(pub(1030), "Arcade", 1), tab(club(9), "Group 9")};
  std::size_t current = 0;
  std::vector<PendingJoin> pending = {{club(9), t0}};
  const auto out = apply_join_failure(tabs, current, pending, std::nullopt, 12, "9:05 AM");
  EXPECT_FALSE(out.removed);
  EXPECT_TRUE(out.line_added);
  EXPECT_EQ(tabs.size(), 2u);
  EXPECT_EQ(last_text(tabs[0]), "Could not join that channel (Battle.net reason 12).");
  EXPECT_TRUE(tabs[0].roster_complete);
  EXPECT_EQ(pending.size(), 1u);

  // No current tab: the line is dropped.
  current = 5;
  EXPECT_FALSE(apply_join_failure(tabs, current, pending, std::nullopt, std::nullopt, "9:05 AM").line_added);
}

TEST(JoinRules, UnansweredJoinsExpireAfterFifteenSeconds) {
  std::vector<PendingJoin> pending = {
      {pub(1), t0 - milliseconds(15000)},
      {pub(2), t0 - milliseconds(14990)},
      {pub(3), t0 + milliseconds(500)},  // stamped after now: no age yet
      {pub(4), t0 - std::chrono::seconds(60)},
  };
  const auto expired = take_expired_joins(pending, t0);
  ASSERT_EQ(expired.size(), 2u);
  EXPECT_EQ(expired[0].channel, pub(1));
  EXPECT_EQ(expired[1].channel, pub(4));
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].channel, pub(2));
  EXPECT_EQ(pending[1].channel, pub(3));
}

TEST(JoinRules, RestoredTabsAreGivenUpLikeAnyJoin) {
  // Tabs from the saved channels wait without a join request of the
  // window's own; once the session is up their answers are expected too.
  std::vector<ChannelTab> tabs = {tab(pub(1033), "General", 1), tab(club(9), "Group 9"), tab(pub(1030), "Arcade")};
  std::vector<PendingJoin> pending = {{pub(1030), t0 - std::chrono::seconds(3)}};
  expect_waiting_joins(pending, tabs, t0);
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[1], (PendingJoin{club(9), t0}));

  std::size_t current = 0;
  for (const PendingJoin& p : take_expired_joins(pending, t0 + std::chrono::seconds(15)))
    apply_join_failure(tabs, current, pending, p.channel, std::nullopt, "9:05 AM");
  ASSERT_EQ(tabs.size(), 1u);
  EXPECT_EQ(tabs[0].name, "General");
  const auto& lines = tabs[0].transcript;
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2].body, TranscriptBody(TranscriptBody::Error{"Could not join Arcade."}));
  EXPECT_EQ(last_text(tabs[0]), "Could not join Group 9.");
}

}  // namespace
