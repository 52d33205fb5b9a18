// The join dialog's rules without widgets: which rows a search offers, the
// typed row, the keyboard, the search's wait and what confirming does.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/desktop/join/join_list.hpp"
#include "chat_samples.hpp"

namespace {

using namespace app::desktop;
using namespace chat_samples;
using join::Kind;

// Each call makes a separate image, so two icons compare equal only when they are the same object.
ImageRef image() { return std::make_shared<app::platform::Image>(); }

// Every icon loaded, so a row's icon tells which one it took.
AppAssets assets() {
  AppAssets a;
  a.channel = image();
  a.clan_icon = image();
  // Place 0 stays empty: the loop starts at 1, the lowest category that brings a group its own
  // icon in these tests.
  for (std::size_t i = 1; i < a.group_icons.size(); ++i) a.group_icons[i] = image();
  return a;
}

// What the session reported, and the rows for a search over it.
struct Reported {
  std::map<std::uint32_t, GroupName> names;
  std::set<std::uint32_t> own;
  std::vector<std::uint32_t> conferences;
  std::vector<std::uint32_t> results;
  std::vector<chat::ChatChannel> open;

  // Hands build_rows pointers to the fields, so a test can change them between calls and see the
  // new rows. The default argument makes fresh images on every call; a test that compares icons
  // must keep one set and pass it in.
  std::vector<join::Channel> rows(const std::string& search, const AppAssets& icons = assets()) const {
    return join::build_rows({search, open, &names, &own, &conferences, &results}, icons);
  }
};

std::vector<std::string> names_of(const std::vector<join::Channel>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.name);
  return out;
}

// Text that reads as a whole number from 0 to 65535, with or without a plus sign, names a public
// channel; anything else is taken whole as a private name. So 65535 is the last public number and
// "65536" is already a private name. The tab in "a\tb" still gives a private channel, but the
// row's detail says the name cannot be used.
TEST(JoinList, TypedRowNamesAPublicNumberOrAPrivateName) {
  struct Case {
    std::string text;
    chat::ChatChannel channel;
    const char* detail;
  };
  const Case cases[] = {
      {"1033", pub(1033), "public channel id"},  // General's key, but its row is filtered out
      {"+1031", pub(1031), "public channel id"},
      {"65535", pub(65535), "public channel id"},
      {"0", pub(0), "public channel id"},
      {"65536", priv("65536"), "join by name"},
      {"70000", priv("70000"), "join by name"},
      {"-5", priv("-5"), "join by name"},
      {"+", priv("+"), "join by name"},
      {"1 2", priv("1 2"), "join by name"},
      {"Zerg Rush", priv("Zerg Rush"), "join by name"},
      {"a\tb", priv("a\tb"), "not a channel name"},
  };
  const Reported r;
  for (const Case& c : cases) {
    EXPECT_EQ(join::typed_channel(c.text), c.channel) << c.text;
    const auto rows = r.rows(c.text);
    if (!c.detail) {
      EXPECT_TRUE(rows.empty() || rows.front().kind != Kind::Typed) << c.text;
      continue;
    }
    ASSERT_FALSE(rows.empty()) << c.text;
    EXPECT_EQ(rows.front().kind, Kind::Typed) << c.text;
    EXPECT_EQ(rows.front().channel, c.channel) << c.text;
    // The row shows the text as typed: "+1031" keeps its plus sign although its channel is 1031.
    EXPECT_EQ(rows.front().name, c.text);
    EXPECT_EQ(rows.front().detail, c.detail) << c.text;
  }
}

TEST(JoinList, TypedNumberStaysOfferedWhenItsChannelRowIsFilteredOut) {
  Reported r;
  // "1033" hides General by the filter (its name does not hold "1033"):
  // the typed row is the one way to it, open or not.
  for (const auto& open : {std::vector<chat::ChatChannel>{}, std::vector<chat::ChatChannel>{pub(1033)}}) {
    r.open = open;
    const auto rows = r.rows("1033");
    ASSERT_EQ(rows.size(), 1u) << open.size();
    EXPECT_EQ(rows[0].kind, Kind::Typed);
    EXPECT_EQ(rows[0].channel, pub(1033));
    EXPECT_EQ(rows[0].detail, "public channel id");
  }
  // Any case of "gen": the typed private channel first, then the
  // channels in the order announced.
  r.open.clear();
  // General Chat comes first below because 1028 is announced first. The filter ignores case, while
  // the typed row keeps "gEn" as it was written.
  r.conferences = {1028, 1033};
  EXPECT_EQ(names_of(r.rows("gEn")), (std::vector<std::string>{"gEn", "General Chat", "General"}));
  EXPECT_EQ(r.rows("gEn")[0].channel, priv("gEn"));
}

TEST(JoinList, OwnGroupsByCategoryAndClan) {
  const AppAssets icons = assets();
  Reported r;
  // Each entry holds the name, whether the group is private, its kind and its category; kind 2 is
  // a clan. Categories 0 and 13 sit just outside the accepted range, and each is tried once on a
  // plain group and once on a clan. Group 6 is named but left out of the user's own groups, and
  // group 7 is already open, so neither may appear.
  r.names = {{1, {"Zero", false, 0, 0}},         {2, {"One", false, 0, 1}},     {3, {"Twelve", false, 0, 12}},
             {4, {"Thirteen", false, 0, 13}},    {5, {"Clan", false, 2, 0}},    {6, {"Not mine", false, 0, 3}},
             {7, {"Open already", false, 0, 4}}, {8, {"Clan 13", false, 2, 13}}};
  r.own = {1, 2, 3, 4, 5, 7, 8};
  r.open = {club(7)};
  r.conferences = {1033};
  r.open.push_back(pub(1033));
  const auto rows = r.rows("", icons);
  // Categories outside 1 to 12 leave a group out unless it is a clan.
  ASSERT_EQ(names_of(rows), (std::vector<std::string>{"One", "Twelve", "Clan", "Clan 13"}));
  EXPECT_EQ(rows[0].detail, "Community");
  EXPECT_EQ(rows[0].icon, icons.group_icons[1]);
  EXPECT_EQ(rows[1].detail, "Internet cafe");
  EXPECT_EQ(rows[1].icon, icons.group_icons[12]);
  EXPECT_EQ(rows[2].detail, "Clan");
  EXPECT_EQ(rows[2].icon, icons.clan_icon);
  // The clan icon wins over the category, so 13 is never used to look up a group icon here.
  EXPECT_EQ(rows[3].icon, icons.clan_icon);
  for (const auto& row : rows) EXPECT_EQ(row.kind, Kind::Group);
  EXPECT_EQ(rows[1].channel, club(3));
  // Only with an empty search: "One" offers just the typed row.
  EXPECT_EQ(names_of(r.rows("One")), (std::vector<std::string>{"One"}));
  EXPECT_EQ(r.rows("One")[0].kind, Kind::Typed);
}

// Search results keep the order they came in. A result needs a known name and appears once, and
// unlike the user's own groups it is not dropped for a category outside 1 to 12.
TEST(JoinList, CommunitiesFromTheSearchAtMostFive) {
  const AppAssets icons = assets();
  Reported r;
  // Eight ordinary groups in category 3; the next four lines replace 20 to 23 with the special
  // cases.
  for (std::uint32_t id = 20; id < 28; ++id) r.names[id] = {"Team " + std::to_string(id), false, 0, 3};
  r.names[20] = {"Secret", true, 0, 3};
  r.names[21] = {"Clan", false, 2, 3};
  r.names[22] = {"Plain", false, 0, 1};
  r.names[23] = {"Odd", false, 0, 13};
  r.results = {20, 21, 99, 22, 22, 23, 24, 25, 26, 27};  // 99 unnamed, 22 twice
  // The five places go to 20, 21, 22, 23 and 24. The unnamed 99 and the second 22 use up no place,
  // and 25 to 27 fall past the limit.
  const auto rows = r.rows("zzz", icons);
  ASSERT_EQ(rows.size(), 6u) << "the typed row and five communities";
  EXPECT_EQ(rows[0].kind, Kind::Typed);
  // Communities pass whatever the search text.
  EXPECT_EQ(names_of(rows), (std::vector<std::string>{"zzz", "Secret", "Clan", "Plain", "Odd", "Team 24"}));
  // Being private decides the detail ahead of the category: this group is in category 3 too, yet
  // does not read "Esports team".
  EXPECT_EQ(rows[1].detail, "Private \u2014 needs an invitation");
  EXPECT_EQ(rows[2].detail, "Clan");
  EXPECT_EQ(rows[2].icon, icons.clan_icon);
  EXPECT_EQ(rows[3].detail, "Community") << "category 1 reads as the default word";
  EXPECT_EQ(rows[4].detail, "Community");
  EXPECT_EQ(rows[4].icon, icons.group_icons[1]) << "no icon at place 13: place 1";
  EXPECT_EQ(rows[5].detail, "Esports team");
  EXPECT_EQ(rows[5].icon, icons.group_icons[3]);
  // An open group is skipped.
  r.open = {club(20)};
  // With 20 open, the row after the typed one moves on to the next result, 21.
  EXPECT_EQ(r.rows("zzz", icons)[1].name, "Clan");
}

TEST(JoinList, BattleNetChannelsOnlyTheKnownNumbers) {
  Reported r;
  EXPECT_EQ(names_of(r.rows("")), (std::vector<std::string>{"General"})) << "none announced: 1033 alone";
  r.conferences = {1029, 1034, 70000, 1027, 1033, 5};
  // Of the six numbers, 1034, 1027 and 1033 give rows, in that order; 1029, 70000 and 5 have no
  // known name and are dropped without leaving a gap.
  EXPECT_EQ(names_of(r.rows("")), (std::vector<std::string>{"New Player", "Looking for Team", "General"}));
  r.open = {pub(1033), pub(1027)};
  const auto rows = r.rows("");
  // Opening 1033 and 1027 removes their rows, which leaves 1034 alone.
  ASSERT_EQ(names_of(rows), (std::vector<std::string>{"New Player"}));
  EXPECT_EQ(rows[0].kind, Kind::Channel);
  EXPECT_FALSE(rows[0].detail);
}

TEST(JoinList, EmptyListWhenNothingIsOffered) {
  Reported r;
  // With nothing announced General is the only row offered, so having it open empties the list.
  r.open = {pub(1033)};
  EXPECT_TRUE(r.rows("").empty());
  // Groups 10 (a clan) and 20 open or offered: one section of groups.
  r.names = {{10, {"Clan", false, 2, 0}}, {20, {"Casters", false, 0, 8}}};
  r.own = {10, 20};
  r.open.push_back(club(10));
  const AppAssets icons = assets();
  const auto rows = r.rows("", icons);
  ASSERT_EQ(names_of(rows), (std::vector<std::string>{"Casters"}));
  EXPECT_EQ(rows[0].detail, "Broadcaster");
  EXPECT_EQ(rows[0].icon, icons.group_icons[8]);
  // General is still open, so there is no channel section to add a second header.
  EXPECT_EQ(join::header_count(rows), 1u);
}

TEST(JoinList, MissingIconsLeaveTheGlyph) {
  Reported r;
  r.names = {{2, {"One", false, 0, 1}}};
  r.own = {2};
  // An empty asset set must leave the row's icon null, for channels and groups alike.
  for (const auto& row : r.rows("", AppAssets{})) EXPECT_FALSE(row.icon) << row.name;
}

TEST(JoinList, HeadersAndDocumentHeight) {
  Reported r;
  r.conferences = {1028, 1033};
  r.names = {{7, {"Gents", false, 0, 1}}};
  r.results = {7};
  // Typed row, two channels, one community: headers for the channels and
  // the community only.
  const auto rows = r.rows("gen");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(join::header_count(rows), 2u);
  // Four rows of 44, two headers of 46 and 6 more make 274, which is above the 100 passed in. The
  // second argument is a lower bound: with 356 the content is shorter, so the document takes 356.
  EXPECT_DOUBLE_EQ(join::document_height(rows, 100), 4 * 44 + 2 * 46 + 6);
  EXPECT_DOUBLE_EQ(join::document_height(rows, 356), 356);
  EXPECT_EQ(join::header_count({}), 0u);
}

// Moving wraps at both ends: one step up from row 0 of 4 lands on 3, and one step down from 3
// lands on 0. Clamping does not wrap: 9 among 3 rows becomes 2, the last one. With no rows a move
// leaves the selection alone, while a clamp gives 0.
TEST(JoinList, KeyboardWrapsAndSelectionStaysInRange) {
  EXPECT_EQ(join::move_selection(0, -1, 4), 3u);
  EXPECT_EQ(join::move_selection(3, +1, 4), 0u);
  EXPECT_EQ(join::move_selection(1, +1, 4), 2u);
  EXPECT_EQ(join::move_selection(2, -1, 0), 2u) << "no rows: unchanged";
  EXPECT_EQ(join::clamp_selection(9, 3), 2u);
  EXPECT_EQ(join::clamp_selection(1, 3), 1u);
  EXPECT_EQ(join::clamp_selection(4, 0), 0u);
}

TEST(JoinList, SearchWaitsForTheLastKeystroke) {
  using Clock = join::SearchSchedule::Clock;
  // Every time is counted from this made-up point and passed in, so the test never sleeps and can
  // check the wait to the millisecond.
  const Clock::time_point t0 = Clock::time_point() + std::chrono::hours(1);
  auto at = [&](int ms) { return t0 + std::chrono::milliseconds(ms); };
  join::SearchSchedule search;

  // Three letters in quick succession: one search, 0.35 s after the third.
  EXPECT_FALSE(search.typed(1, at(0)));
  EXPECT_FALSE(search.typed(2, at(50)));
  EXPECT_TRUE(search.typed(3, at(100)));
  // The third letter came at 100, so the search is due at 100 + 350 = 450 and not a millisecond
  // sooner.
  EXPECT_FALSE(search.take_due(at(449)));
  EXPECT_TRUE(search.take_due(at(450)));
  EXPECT_FALSE(search.take_due(at(900))) << "sent once";

  // A fourth letter inside the wait starts it again.
  EXPECT_TRUE(search.typed(3, at(1000)));
  EXPECT_TRUE(search.typed(4, at(1300)));
  // 1350 was the deadline set by the letter at 1000; the one at 1300 moved it to 1650.
  EXPECT_FALSE(search.take_due(at(1350)));
  EXPECT_TRUE(search.take_due(at(1650)));

  // Back to two bytes: the scheduled search is off.
  EXPECT_TRUE(search.typed(3, at(2000)));
  EXPECT_FALSE(search.typed(2, at(2100)));
  // The shorter text clears the deadline itself, so even a look much later, at 5000, finds nothing
  // to send.
  EXPECT_FALSE(search.due());
  EXPECT_FALSE(search.take_due(at(5000)));
}

// Checks which rule wins when several apply. An already open channel is switched to even while
// offline, and a name with a control character is refused before the connection is looked at. Only
// a usable name without a tab gets as far as the offline and seven-tab answers.
TEST(JoinList, ConfirmingChoosesWhatHappens) {
  using K = join::JoinChoice::Kind;
  const std::vector<join::Channel> rows = {
      {"General", {}, pub(1033), nullptr, Kind::Channel},
      {"Arcade", {}, pub(1030), nullptr, Kind::Channel},
      {"a\nb", {}, priv("a\nb"), nullptr, Kind::Typed},
  };
  // Holds 1033, so row 0 is open at index 0, but not 1030, so row 1 would need a new tab.
  std::vector<ChannelTab> one = {tab(pub(1033), "General", 0), tab(pub(1034), "New Player", 1)};
  std::vector<ChannelTab> seven;
  // Public channels 0 to 6 fill all seven places without 1030 among them, so row 1 meets the limit
  // and is not a switch.
  for (std::uint16_t n = 0; n < 7; ++n) seven.push_back(tab(pub(n), "Public", std::uint8_t(n)));
  struct Case {
    const char* what;
    std::size_t selection;
    const std::vector<ChannelTab>* tabs;
    bool connected;
    K kind;
    std::size_t tab;
  };
  const Case cases[] = {
      {"no row", 3, &one, true, K::Nothing, 0},
      {"open tab while offline: switch", 0, &one, false, K::Switch, 0},
      {"open tab while connected: switch", 0, &one, true, K::Switch, 0},
      {"offline: nothing", 1, &one, false, K::Offline, 0},
      {"seven tabs: the limit", 1, &seven, true, K::Limit, 0},
      {"a new tab", 1, &one, true, K::Open, 0},
      {"a control character, even offline", 2, &one, false, K::Refused, 0},
  };
  for (const Case& c : cases) {
    const join::JoinChoice choice = join::choose_join(rows, c.selection, *c.tabs, c.connected);
    EXPECT_EQ(choice.kind, c.kind) << c.what;
    EXPECT_EQ(choice.tab, c.tab) << c.what;
    // The "no row" case selects 3 among three rows, so indexing the rows with it would read past
    // their end.
    if (c.kind != K::Nothing) {
      EXPECT_EQ(choice.channel, rows[c.selection].channel) << c.what;
    }
  }
  EXPECT_EQ(join::tab_limit_text(), "You can be in 7 channels at once. Close one to join another.");
}

TEST(JoinList, AJoinAnswerPastSevenTabs) {
  std::vector<ChannelTab> tabs;
  // Six tabs holding slots 0 to 5, one short of the limit.
  for (std::uint16_t n = 0; n < 6; ++n) tabs.push_back(tab(pub(n), "Public", std::uint8_t(n)));
  EXPECT_FALSE(join::join_answer_past_limit(tabs)) << "six open";
  // Added without a slot, this seventh tab is still waiting for its join answer, so an answer that
  // arrives now has a place to go.
  tabs.push_back(tab(club(42), "Crew"));
  EXPECT_FALSE(join::join_answer_past_limit(tabs)) << "a waiting tab takes the answer";
  // Once it holds a slot no tab is waiting, and a further answer would need an eighth.
  tabs.back().slot = 6;
  EXPECT_TRUE(join::join_answer_past_limit(tabs));
}

}  // namespace
