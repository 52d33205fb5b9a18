/*
 * Checks the tab strip's geometry, titles, colours and index rules through plain function calls,
 * with no window made. A channel name becomes a title, the title's character count gives a width
 * held between 182 and 258, and the layout sets tabs edge to edge from 116 with the join button
 * after the last. When that run would reach the account corner, the layout narrows tabs instead of
 * moving the button. Selecting and closing are tested apart from layout, on bare indexes and
 * counts.
 */
#include <gtest/gtest.h>

#include <QString>

#include <numeric>
#include <string>
#include <vector>

#include "app/desktop/chat/tab_strip.hpp"
#include "chat_samples.hpp"

namespace {

using namespace app::desktop;
using namespace chat_samples;

// Width is 8.1 per character plus 98, then clamped. Ten characters give 179, raised to 182; forty
// give 422, lowered to 258.
TEST(TabStrip, TitlesAndWidths) {
  struct Case {
    const char* what;
    std::string name;
    bool unread;
    // Null skips the text comparison, so only the width is checked.
    const char* title;
    double width;
  };
  const std::string forty(40, 'x');
  const Case cases[] = {
      {"one character is raised to 182", "a", false, "A", 182},
      {"the unread mark counts: 10 characters", "General", true, "GENERAL  \u2022", 182},
      {"12 characters", "Hero League!", false, "HERO LEAGUE!", 8.1 * 12 + 98},
      {"12 characters unread", "Hero League!", true, "HERO LEAGUE!  \u2022", 8.1 * 15 + 98},
      {"40 characters are lowered to 258", forty, false, nullptr, 258},
      {"full case mapping", "straße cup xx", false, "STRASSE CUP XX", 8.1 * 14 + 98},
      {"wide characters count once each", "日本語のチャンネル名です", false, "日本語のチャンネル名です", 8.1 * 12 + 98},
      {"combining marks count as characters", "Cafe\u0301 Crowd", false, "CAFE\u0301 CROWD", 8.1 * 11 + 98},
      {"characters beyond 16 bits count once",
       "\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"
       "\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600",
       false, nullptr, 8.1 * 12 + 98},
  };
  for (const Case& c : cases) {
    const QString title = tab_title(c.name, c.unread);
    if (c.title) {
      EXPECT_EQ(title.toStdString(), c.title) << c.what;
    }
    // The width comes from the finished title, not the name: the capital form of ß adds a
    // character, and the unread mark adds three with its two spaces.
    EXPECT_DOUBLE_EQ(tab_width(title), c.width) << c.what;
  }
}

// Ids count up from 1, so tabs with equal names are still different channels.
std::vector<ChannelTab> tabs_named(const std::vector<std::string>& names) {
  std::vector<ChannelTab> tabs;
  for (std::size_t i = 0; i < names.size(); ++i) tabs.push_back(tab(pub(std::uint16_t(i + 1)), names[i]));
  return tabs;
}

TEST(TabStrip, LayoutFromTheLeftEdge) {
  std::vector<ChannelTab> tabs = tabs_named({"General", "A channel with a long name indeed", "Arcade"});
  // Only this tab gets a slot here; the others stay waiting, which the closable checks below rely
  // on.
  tabs[0].slot = 1;
  tabs[2].unread = true;
  const TabStripLayout layout = lay_out_tab_strip(tabs, 0, true, 1180);
  // An assertion that stops the test, because the lines below index three tabs.
  ASSERT_EQ(layout.tabs.size(), 3u);
  EXPECT_DOUBLE_EQ(layout.tabs[0].x, 116);
  EXPECT_DOUBLE_EQ(layout.tabs[1].x, 116 + 182);
  EXPECT_DOUBLE_EQ(layout.tabs[1].width, 258);
  EXPECT_DOUBLE_EQ(layout.tabs[2].x, 116 + 182 + 258);
  EXPECT_DOUBLE_EQ(layout.join_x, 116 + 182 + 258 + 182);
  EXPECT_TRUE(layout.join_enabled);
  EXPECT_TRUE(layout.tabs[0].closable);
  EXPECT_FALSE(layout.tabs[1].closable) << "a waiting tab has no close button";
  EXPECT_TRUE(layout.tabs[0].current);
  // One colour per state: the current tab, a plain one, then an unread one.
  EXPECT_EQ(layout.tabs[0].color, (app::platform::Color{0.9, 0.975, 1.0, 1.0}));
  EXPECT_EQ(layout.tabs[1].color, (app::platform::Color{0.255, 0.365, 0.49, 1.0}));
  EXPECT_EQ(layout.tabs[2].color, (app::platform::Color{0.42, 0.76, 0.95, 1.0}));

  // With no tabs the join button takes the place of the first, at 116.
  const TabStripLayout empty = lay_out_tab_strip({}, 0, false, 1180);
  EXPECT_TRUE(empty.tabs.empty());
  EXPECT_DOUBLE_EQ(empty.join_x, 116);
  EXPECT_FALSE(empty.join_enabled);
}

TEST(TabStrip, JoinButtonStaysReachable) {
  // "+" is the only way to the join dialog: it must end left of the
  // account corner however many tabs are open.
  struct Case {
    double bar_width;
    std::size_t count;
    bool narrowed;
  };
  const Case cases[] = {
      {1180, 5, false}, {1180, 6, true}, {1180, 7, true}, {860, 3, false}, {860, 4, true}, {860, 7, true},
  };
  for (const Case& c : cases) {
    // Equal names make the titles carry a kind mark, but "# GENERAL" is 9 characters, 170.9, so
    // each tab still wants 182.
    const std::vector<ChannelTab> tabs = tabs_named(std::vector<std::string>(c.count, "General"));
    const TabStripLayout layout = lay_out_tab_strip(tabs, 0, true, c.bar_width);
    const double right = layout.join_x + kJoinButtonWidth;
    // The small tolerance absorbs rounding in the divided widths.
    EXPECT_LE(right, c.bar_width - kAccountCornerWidth + 1e-9) << c.bar_width << " " << c.count;
    for (const TabStripTab& t : layout.tabs) {
      if (c.narrowed) {
        // Narrowed tabs use up the room exactly: the button ends at the corner, with no gap.
        EXPECT_NEAR(right, c.bar_width - kAccountCornerWidth, 1e-9);
        EXPECT_DOUBLE_EQ(t.width, layout.tabs[0].width) << "narrowed evenly";
        EXPECT_LT(t.width, 182);
      } else {
        EXPECT_DOUBLE_EQ(t.width, 182) << "the widths hold where they fit";
      }
    }
  }

  // Mixed widths: the widest tabs are cut first, narrow ones keep theirs.
  const std::vector<ChannelTab> mixed =
      tabs_named({"Gen", "Gen", "Gen", "A channel with a long name indeed", "Another long channel name here"});
  // Unnarrowed, three tabs of 182 and two of 258 would end at 116 + 1062 = 1178, leaving 2 for the
  // button and the corner. Cutting the two wide ones is enough.
  const TabStripLayout layout = lay_out_tab_strip(mixed, 0, true, 1180);
  EXPECT_DOUBLE_EQ(layout.tabs[0].width, 182);
  EXPECT_DOUBLE_EQ(layout.tabs[3].width, layout.tabs[4].width);
  EXPECT_GT(layout.tabs[3].width, 182);
  EXPECT_LT(layout.tabs[3].width, 258);
  EXPECT_NEAR(layout.join_x + kJoinButtonWidth, 1180 - kAccountCornerWidth, 1e-9);
}

TEST(TabStrip, TabsThatWouldReadTheSameShowTheirKind) {
  // Different channels whose names read the same on a tab, and one that
  // reads alone.
  std::vector<ChannelTab> tabs = {tab(pub(1030), "Arcade"), tab(priv("Arcade"), "Arcade"),
                                  tab(chat::ChatChannel::Club{9}, "arcade"), tab(priv("arcade"), "arcade"),
                                  tab(pub(1033), "General")};
  // The unread mark does not set a title apart: this tab still gets its kind.
  tabs[3].unread = true;
  const TabStripLayout layout = lay_out_tab_strip(tabs, 0, true, 1180);
  std::vector<std::string> titles;
  for (const TabStripTab& t : layout.tabs) titles.push_back(t.title.toStdString());
  // Channels joined by name keep their own case, since capitals would make "Arcade" and "arcade"
  // read alike.
  EXPECT_EQ(titles, (std::vector<std::string>{"# ARCADE", "+ Arcade", "\u25C6 ARCADE", "+ arcade  \u2022", "GENERAL"}));
  // Alone, a channel joined by name reads as any other.
  EXPECT_EQ(lay_out_tab_strip({tab(priv("Arcade"), "Arcade")}, 0, true, 1180).tabs[0].title, "ARCADE");
}

TEST(TabStrip, SelectAndCloseIndexRules) {
  // Arguments are the index asked for, the tab count and the current index. An index outside the
  // count, or the current one, selects nothing.
  EXPECT_EQ(tab_to_select(1, 3, 0), 1u);
  EXPECT_EQ(tab_to_select(0, 3, 0), std::nullopt) << "the current tab";
  EXPECT_EQ(tab_to_select(3, 3, 0), std::nullopt);
  EXPECT_EQ(tab_to_select(-1, 3, 0), std::nullopt);
  EXPECT_EQ(tab_to_select(0, 3, 7), 0u) << "no current tab: any tab";

  struct Case {
    // The closed and current indexes are from before the close; remaining is the count after it.
    std::size_t closed, current, remaining, expected;
  };
  const Case cases[] = {
      {2, 2, 2, 1},  // the current and last of three: the new last
      {0, 2, 2, 1},  // before the current one: the same tab stays current
      {1, 1, 2, 1},  // the current one: the tab that moved into its place
      {2, 0, 2, 0},  // after the current one: unchanged
      {0, 0, 0, 0},  // the only tab
  };
  for (const Case& c : cases)
    EXPECT_EQ(current_after_close(c.closed, c.current, c.remaining), c.expected) << c.closed << " " << c.current;
}

}  // namespace
