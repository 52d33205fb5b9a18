// The settings panel's rules as tables: sidebar switches, tile frames and
// looks, and the Privacy page's list.
#include <gtest/gtest.h>

#include "app/desktop/settings/chat_toggles.hpp"
#include "app/desktop/settings/settings_rules.hpp"

namespace {

using namespace app::desktop;
using app::platform::Rect;

TEST(SettingsRules, PageTarget) {
  struct Case {
    int tag;
    std::size_t current;
    std::optional<std::size_t> target;
  };
  const Case cases[] = {{1, 0, 1},
                        {2, 0, 2},
                        {0, 2, 0},
                        {0, 0, std::nullopt},
                        {2, 2, std::nullopt},
                        {3, 0, std::nullopt},
                        {-1, 0, std::nullopt},
                        {-2147483647 - 1, 1, std::nullopt}};
  for (const Case& c : cases)
    EXPECT_EQ(settings_page_target(c.tag, c.current, 3), c.target) << c.tag << " from " << c.current;
}

TEST(SettingsRules, TileFrames) {
  const Rect expected[] = {{14, 163, 156, 132},
                           {180, 163, 156, 132},
                           {346, 163, 156, 132},
                           {512, 163, 156, 132},
                           {14, 21, 156, 132},
                           {180, 21, 156, 132},
                           {346, 21, 156, 132},
                           {512, 21, 156, 132},
                           // Beyond the built-in eight, scenes keep to the second row.
                           {14, 21, 156, 132},
                           {180, 21, 156, 132}};
  for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(background_tile_frame(i), expected[i]) << i;
}

TEST(SettingsRules, TileStyles) {
  const TileStyle selected{{0.2, 0.66, 0.94, 1}, 2, {0.035, 0.11, 0.17, 1}};
  const TileStyle normal{{0.075, 0.22, 0.32, 1}, 1, {0.022, 0.047, 0.068, 1}};
  EXPECT_EQ(background_tile_style(true, false), selected);
  EXPECT_EQ(background_tile_style(false, false), normal);
  EXPECT_EQ(background_tile_style(true, true), selected);
  // Hover lights the border and keeps the tile's own fill.
  EXPECT_EQ(background_tile_style(false, true), (TileStyle{selected.border, 2, normal.fill}));
}

TEST(SettingsRules, ToggleRows) {
  struct Case {
    const char* key;
    int tip;
    Rect row;
  };
  // The first two rows, whose keys earlier launches stored.
  const Case cases[] = {{"showChatTimestamps", 2, {22, 322, 650, 44}},
                        {"showJoinLeaveNotifications", 3, {22, 274, 650, 44}}};
  ASSERT_GE(kChatToggles.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(kChatToggles[i].key, cases[i].key);
    EXPECT_EQ(chat_toggle_tip(i), cases[i].tip);
    EXPECT_EQ(chat_toggle_row(i), cases[i].row);
  }
  // Every switch is found by its tag and its tip, and no two share a row.
  for (std::size_t i = 0; i < kChatToggles.size(); ++i) {
    EXPECT_EQ(chat_toggle_tagged(int(i)), i);
    EXPECT_EQ(chat_toggle_with_tip(chat_toggle_tip(i)), i);
    if (i > 0) {
      EXPECT_LE(chat_toggle_row(i).y + chat_toggle_row(i).height, chat_toggle_row(i - 1).y) << i;
    }
  }
  // Tags and tips of nothing on the Chat page.
  for (int tag : {int(kChatToggles.size()), -1, -2147483647 - 1})
    EXPECT_EQ(chat_toggle_tagged(tag), std::nullopt) << tag;
  for (int tip : {0, 1, kTileTipBase}) EXPECT_EQ(chat_toggle_with_tip(tip), std::nullopt) << tip;
}

TEST(SettingsRules, BlockedListHeightAndCount) {
  struct Case {
    std::size_t rows;
    double height;
    const char* count;
  };
  const Case cases[] = {{0, 274, "0 blocked"},
                        {1, 274, "1 blocked"},
                        {6, 274, "6 blocked"},
                        {7, 286, "7 blocked"},
                        {100, 4006, "100 blocked"}};
  for (const Case& c : cases) {
    EXPECT_EQ(blocked_document_height(c.rows), c.height) << c.rows;
    EXPECT_EQ(blocked_count_text(c.rows), c.count);
  }
  EXPECT_EQ(blocked_empty_text_frame(274), (Rect{16, 239, 500, 20}));
}

TEST(SettingsRules, BlockedRowFrames) {
  // 36-point rows on a 40-point pitch from the top, a 1-point line under each.
  struct Case {
    std::size_t index;
    double height;
    BlockedRowFrames frames;
  };
  const Case cases[] = {
      {0, 274, {{0, 236, 644, 36}, {16, 245, 310, 20}, {330, 245, 278, 18}, {0, 235, 644, 1}}},
      {5, 274, {{0, 36, 644, 36}, {16, 45, 310, 20}, {330, 45, 278, 18}, {0, 35, 644, 1}}},
      {6, 286, {{0, 8, 644, 36}, {16, 17, 310, 20}, {330, 17, 278, 18}, {0, 7, 644, 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(blocked_row_frames(c.index, 644, c.height), c.frames) << c.index;
}

TEST(SettingsRules, BlockedDetailTexts) {
  struct Case {
    chat::BlockedAccount account;
    const char* detail;
  };
  const Case cases[] = {
      {{"Zed", std::nullopt, 42}, "account #42"},
      {{"Zed", "Zed Full", 42}, "Zed Full  \u00B7  #42"},
      {{"Account #7", std::nullopt, 7}, "account #7"},
      {{"Max", "M", 4294967295u}, "M  \u00B7  #4294967295"},
      // Outside text stays as it came.
      {{"<b>x</b>", "<b>&amp;</b>", 1}, "<b>&amp;</b>  \u00B7  #1"},
  };
  for (const Case& c : cases) EXPECT_EQ(blocked_detail_text(c.account), c.detail);
}

}  // namespace
