/*
 * Checks the functions that decide what the channel header, the composer and the account portrait
 * show, called directly with hand-built tabs and no window. Two tests run a table of cases, each
 * row an input with its expected result; the portrait test changes one tab step by step. The
 * heading test alone starts the desktop test application, since it measures text in a real font.
 */
#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

#include "app/desktop/chat/channel_header.hpp"
#include "app/platform/font.hpp"
#include "chat_samples.hpp"
#include "test_app.hpp"

namespace {

using namespace app::desktop;
using namespace chat_samples;
using app::platform::Color;

// Expected heading colours: this one while the roster is focused or a filter is set, kPlain for a
// tab otherwise. A heading without a tab carries no colour.
const Color kFocus{0.2, 0.66, 0.94, 1.0};
const Color kPlain{0.84, 0.88, 0.94, 1.0};

// A null slot gives a tab still waiting for its join, whatever `complete` says, so the two
// conditions can be varied apart. Member ids run from 0, so an id equals its position: the
// portrait test can fill members[1] and name it as local member 1.
ChannelTab tab_with(std::size_t members, bool complete, std::optional<std::uint8_t> slot = 1) {
  ChannelTab t = tab(pub(1030), "Arcade", slot);
  t.roster_complete = complete;
  for (std::size_t i = 0; i < members; ++i) t.members.push_back(member(std::uint32_t(i), "m"));
  return t;
}

TEST(ChannelHeader, TextsAndComposer) {
  struct Case {
    const char* what;
    std::optional<ChannelTab> tab;
    QString filter;
    std::size_t matched;
    bool focused, connected;
    const char* heading;
    std::optional<Color> color;
    const char* count;
    bool clear_visible;
    const char* placeholder;
    bool enabled;
  };
  // The waiting tab has a complete list and its composer is still off, so the missing slot alone
  // is enough to disable it. With no tab, the filter "x" and the focus change nothing: the count
  // stays "0 online" and the clear button hidden. Connected without a tab, the composer is on,
  // because /join is typed there.
  const std::vector<Case> cases = {
      {"filtered", tab_with(120, true), "ab", 7, false, true, "Arcade  /  ab", kFocus, "7 / 120", true,
       "Press Enter to chat", true},
      {"joined and complete", tab_with(3, true), "", 0, false, true, "Arcade", kPlain, "3 online", false,
       "Press Enter to chat", true},
      {"initial list not complete", tab_with(2, false), "", 0, false, true, "Arcade", kPlain, "2 loading", false,
       "Press Enter to chat", false},
      {"roster focused", tab_with(3, true), "", 0, true, true, "Arcade", kFocus, "type to filter", false,
       "Press Enter to chat", true},
      {"waiting tab", tab_with(0, true, std::nullopt), "", 0, false, true, "Arcade", kPlain, "0 online", false,
       "Press Enter to chat", false},
      {"offline", tab_with(3, true), "", 0, false, false, "Arcade", kPlain, "3 online", false, "Press Enter to chat",
       false},
      {"no tab, connected", std::nullopt, "", 0, false, true, "No channel", std::nullopt, "0 online", false,
       "Use /join <channel> to join a channel", true},
      {"no tab, offline", std::nullopt, "x", 0, true, false, "No channel", std::nullopt, "0 online", false,
       "Use /join <channel> to join a channel", false},
  };
  for (const Case& c : cases) {
    const ChannelHeader h = channel_header(c.tab ? &*c.tab : nullptr, c.filter, c.matched, c.focused, c.connected);
    EXPECT_EQ(h.heading.toStdString(), c.heading) << c.what;
    EXPECT_EQ(h.heading_color, c.color) << c.what;
    EXPECT_EQ(h.count.toStdString(), c.count) << c.what;
    EXPECT_EQ(h.clear_button_visible, c.clear_visible) << c.what;
    EXPECT_EQ(h.placeholder.toStdString(), c.placeholder) << c.what;
    EXPECT_EQ(h.composer_enabled, c.enabled) << c.what;
  }
}

TEST(ChannelHeader, ReturnSendsTrimmedTextToTheJoinedTab) {
  const ChannelTab joined = tab_with(1, true, 4);
  const ChannelTab waiting = tab_with(1, true, std::nullopt);
  struct Case {
    const char* text;
    bool connected;
    const ChannelTab* tab;
    std::optional<std::string> sent;
  };
  // The ideographic and no-break spaces show that trimming goes beyond ASCII, while the space
  // inside "hi there" stays.
  const Case cases[] = {
      {"   hello  ", true, &joined, "hello"},  {"\u3000hi there\u00a0\n", true, &joined, "hi there"},
      {"   ", true, &joined, std::nullopt},    {"", true, &joined, std::nullopt},
      {"hello", false, &joined, std::nullopt}, {"hello", true, &waiting, std::nullopt},
      {"hello", true, nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto m = message_to_send(c.text, c.connected, c.tab);
    EXPECT_EQ(m.has_value(), c.sent.has_value()) << c.text;
    // EXPECT_EQ does not stop the test, so both optionals are checked before either is read.
    if (m && c.sent) {
      EXPECT_EQ(m->text, *c.sent);
      EXPECT_EQ(m->index, 4);
    }
  }
}

TEST(ChannelHeader, AccountPortraitIsOurOwnMembersPortrait) {
  ChannelTab t = tab_with(3, true);
  t.members[1].avatar = chat::ImageTableEntry{2, 5};
  EXPECT_EQ(account_portrait(&t), std::nullopt) << "no local member yet";
  t.local_member = 1;
  EXPECT_EQ(account_portrait(&t), (chat::ImageTableEntry{2, 5}));
  t.local_member = 2;
  EXPECT_EQ(account_portrait(&t), std::nullopt) << "listed without a portrait";
  t.local_member = 99;
  EXPECT_EQ(account_portrait(&t), std::nullopt) << "not listed";
  EXPECT_EQ(account_portrait(nullptr), std::nullopt);
}

}  // namespace

namespace {

// However long the typed filter and however narrow the heading, the
// channel keeps at least its first letter before "…": the heading never
// reads as a bare "…  /  …".
TEST(ChannelHeader, AFilteredHeadingKeepsTheChannelsFirstLetter) {
  desktop_test::app();
  const QFont font = app::platform::font(app::platform::FontName::EurostileBold, 13);
  const QString name = QStringLiteral("StarCraft II Strategy and Looking for Team");
  for (const QString& filter :
       {QStringLiteral("ab"), QStringLiteral("rather a long filter"), QStringLiteral("kerrigan of the swarm")}) {
    // Every whole width is tried, because the place where text is cut moves with the glyph widths.
    for (int width = 40; width <= 260; ++width) {
      const QString heading = app::desktop::filtered_heading(name, filter, font, width);
      EXPECT_TRUE(heading.startsWith(QLatin1Char('S'))) << width << " points: \"" << heading.toStdString() << "\"";
      EXPECT_TRUE(heading.contains(QStringLiteral("  /  "))) << heading.toStdString();
    }
  }
  // A one-letter name has nothing to shorten: even at 40 points "G" is followed directly by the
  // separator, with no "…" between.
  EXPECT_EQ(app::desktop::filtered_heading(QStringLiteral("G"), QStringLiteral("a very long filter text"), font, 40)
                .left(4)
                .toStdString(),
            "G  /");
}

}  // namespace
