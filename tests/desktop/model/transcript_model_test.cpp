/*
 * Checks how chat transcripts are stored and how one stored entry becomes a styled line. The
 * storage tests pass tabs, the current tab's index and an optional slot to
 * append_transcript_entry, then look at both the returned outcome and the changed tabs. The
 * drawing tests turn an entry and its options into segments and compare text, font, user handle
 * and colour. Tabs and entries are built afresh in each test, so no test depends on another.
 */
#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <string>
#include <vector>

#include "app/desktop/chat/transcript_lines.hpp"
#include "chat_samples.hpp"

namespace {

using namespace app::desktop;
using namespace chat_samples;

// The defaults explain the expected pieces further down: user 7 named "Ann#1234" is shown as
// "Ann", with the part from the # left off, and carries handle 7.
TranscriptBody chat_line(std::string text, std::uint32_t id = 7, std::string name = "Ann#1234") {
  return TranscriptBody::Chat{std::move(text), member(id, std::move(name))};
}

TEST(TranscriptModel, AppendRoutesAndMarks) {
  struct Case {
    const char* what;
    std::optional<std::uint8_t> slot;
    TranscriptBody body;
    std::optional<std::size_t> tab;
    bool unread;
  };
  const std::vector<Case> cases = {
      {"chat line for the current tab", 1, chat_line("hi"), 0, false},
      {"chat line for a background tab marks it", 2, chat_line("hi"), 1, true},
      {"a notice for a background tab does not", 2, TranscriptBody::Notice{"n"}, 1, false},
      {"an error for a background tab does not", 2, TranscriptBody::Error{"e"}, 1, false},
      {"a member line does not", 2, TranscriptBody::Membership{"Bo joined the channel."}, 1, false},
      {"no tab holds the slot: dropped", 9, chat_line("hi"), std::nullopt, false},
      {"no slot: the current tab", std::nullopt, TranscriptBody::Error{"e"}, 0, false},
  };
  for (const Case& c : cases) {
    // Fresh tabs for each case, since an append changes them. The current index stays 0, so slot 1
    // is the tab in view and slot 2 the background one.
    std::vector<ChannelTab> tabs = {tab(pub(1033), "General", 1), tab(pub(1030), "Arcade", 2)};
    const AppendOutcome out = append_transcript_entry(tabs, 0, c.slot, c.body, "9:05 AM");
    EXPECT_EQ(out.tab, c.tab) << c.what;
    EXPECT_EQ(out.marked_unread, c.unread) << c.what;
    // The background tab's own flag has to agree with the outcome. In the cases that go to the
    // current tab this also shows that the other tab was left alone.
    EXPECT_EQ(tabs[1].unread, c.unread) << c.what;
    if (c.tab) {
      EXPECT_EQ(tabs[*c.tab].transcript.back(), (TranscriptEntry{"9:05 AM", c.body})) << c.what;
    } else {
      // The sample tabs start with two lines between them, so an unchanged total proves the entry
      // was dropped and not filed under another tab.
      EXPECT_EQ(tabs[0].transcript.size() + tabs[1].transcript.size(), 2u) << c.what;
    }
  }
  // Without a current tab a line without a slot has nowhere to go.
  std::vector<ChannelTab> none;
  // Index 0 is out of range for an empty list, so the append must notice that before it uses the
  // index.
  EXPECT_FALSE(append_transcript_entry(none, 0, std::nullopt, TranscriptBody::Error{"e"}, "t").tab);
}

TEST(TranscriptModel, TheLineAfterTwoThousandDropsTheOldestFiveHundred) {
  std::vector<ChannelTab> tabs = {tab(pub(1033), "General", 1)};
  // The sample tab comes with a line of its own; it is removed so that the line "1" gets number 0.
  tabs[0].transcript.clear();
  for (int i = 1; i <= 2000; ++i) (void)append_transcript_entry(tabs, 0, 1, chat_line(std::to_string(i)), "t");
  EXPECT_EQ(tabs[0].first_line, 0u);
  EXPECT_EQ(tabs[0].next_line(), 2000u);
  (void)append_transcript_entry(tabs, 0, 1, chat_line("2001"), "t");
  // 2000 lines less the oldest 500, plus the new one, make 1501. The front is then "501", and
  // next_line() is 500 + 1501 = 2001.
  ASSERT_EQ(tabs[0].transcript.size(), 1501u);
  EXPECT_EQ(last_text(tabs[0]), "2001");
  EXPECT_EQ(tabs[0].transcript.front().body.as<TranscriptBody::Chat>()->text, "501");
  // The lines kept keep their numbers: "501" is still line 500.
  EXPECT_EQ(tabs[0].first_line, 500u);
  EXPECT_EQ(tabs[0].next_line(), 2001u);
}

// A line's segments flattened to "text|font|handle" pieces.
std::vector<std::string> pieces(const TranscriptLine& line) {
  std::vector<std::string> out;
  for (const TranscriptSegment& s : line.segments) {
    // The letter is picked by the font's numeric value: 0 gives B, 1 gives N and 2 gives T.
    // Reordering the font enumerators changes these letters, and a fourth font needs a letter of
    // its own.
    std::string p = s.text.toStdString() + "|" + "BNT"[int(s.font)];
    if (s.underline) p += "_";
    if (s.user_handle) p += "#" + std::to_string(*s.user_handle);
    out.push_back(p);
  }
  return out;
}

TEST(TranscriptModel, LineSegments) {
  chat::ChatUser tagged = member(42, "Bo#77");
  tagged.clan_tag = "TL";
  struct Case {
    const char* what;
    TranscriptEntry entry;
    TranscriptOptions options;
    std::vector<std::string> pieces;
  };
  const std::vector<Case> cases = {
      {"chat line with its time",
       {"9:05 AM", chat_line("hi")},
       {true, true},
       {"[9:05 AM]  |T", "Ann|N#7", ":  |B", "hi|B", "\n|B"}},
      {"without timestamps", {"9:05 AM", chat_line("hi")}, {false, true}, {"Ann|N#7", ":  |B", "hi|B", "\n|B"}},
      {"clan tag in the shown name",
       {"t", TranscriptBody::Chat{"x", tagged}},
       {false, true},
       {"<TL> Bo|N#42", ":  |B", "x|B", "\n|B"}},
      {"lobby links are styled, not followed",
       {"t", chat_line("go lobbyLink(12,Fun Lobby); now")},
       {false, true},
       {"Ann|N#7", ":  |B", "go |B", "Fun Lobby|N_", " now|B", "\n|B"}},
      {"markup from the network stays text",
       {"t", chat_line("<b>x</b> &amp; <img src=a.png>")},
       {false, true},
       {"Ann|N#7", ":  |B", "<b>x</b> &amp; <img src=a.png>|B", "\n|B"}},
      {"notice", {"t", TranscriptBody::Notice{"Joined General."}}, {false, true}, {"Joined General.|B", "\n|B"}},
      {"member line",
       {"t", TranscriptBody::Membership{"Bo joined the channel."}},
       {false, true},
       {"\u2022  |N", "Bo joined the channel.|B", "\n|B"}},
      {"error",
       {"t", TranscriptBody::Error{"Could not join X."}},
       {false, true},
       {"!  |N", "Could not join X.|B", "\n|B"}},
  };
  for (const Case& c : cases) {
    const auto line = transcript_line(c.entry, c.options);
    // The line is dereferenced just below, so an absent one has to end the test here.
    ASSERT_TRUE(line) << c.what;
    EXPECT_EQ(pieces(*line), c.pieces) << c.what;
    // The prefix length covers the time piece alone: "[9:05 AM]  " has 11 characters. With
    // timestamps off it must be 0, even though the entry still holds a time.
    EXPECT_EQ(line->prefix_length, c.options.show_timestamps ? timestamp_prefix(c.entry.time).size() : 0) << c.what;
  }
  // Member lines are kept but not drawn while switched off.
  EXPECT_FALSE(transcript_line({"t", TranscriptBody::Membership{"Bo left the channel."}}, {true, false}));
  EXPECT_TRUE(transcript_line({"t", chat_line("x")}, {true, false}));
}

TEST(TranscriptModel, LineColours) {
  using app::platform::Color;
  // The text splits into "a " and the link's label "b", so with the time, the name, the separator
  // and the closing newline there are six segments, in the order of the colours below.
  const auto chat = *transcript_line({"9:05 AM", chat_line("a lobbyLink(1,b)")}, {true, true});
  const std::vector<Color> colors = {{0.49, 0.56, 0.66, 1}, {0.2, 0.66, 0.94, 1}, {0.49, 0.56, 0.66, 1},
                                     {0.84, 0.88, 0.94, 1}, {1.0, 0.72, 0.3, 1},  {0.84, 0.88, 0.94, 1}};
  ASSERT_EQ(chat.segments.size(), colors.size());
  for (std::size_t i = 0; i < colors.size(); ++i) EXPECT_EQ(chat.segments[i].color, colors[i]) << i;
  const auto error = *transcript_line({"t", TranscriptBody::Error{"e"}}, {false, true});
  for (const auto& s : error.segments) EXPECT_EQ(s.color, (Color{0.95, 0.44, 0.36, 1}));
  const auto notice = *transcript_line({"t", TranscriptBody::Notice{"n"}}, {false, true});
  EXPECT_EQ(notice.segments[0].color, (Color{0.42, 0.76, 0.95, 1}));
  const auto joined = *transcript_line({"t", TranscriptBody::Membership{"m"}}, {false, true});
  EXPECT_EQ(joined.segments[0].color, (Color{0.28, 0.82, 0.52, 1}));
  EXPECT_EQ(joined.segments[1].color, (Color{0.49, 0.56, 0.66, 1}));
}

TEST(TranscriptModel, FadeAlphaTable) {
  const double table[] = {0,      0.0146, 0.0554, 0.1181, 0.1983, 0.2915, 0.3936, 0.5,
                          0.6064, 0.7085, 0.8017, 0.8819, 0.9446, 0.9854, 1.0};
  // The table agrees with 3t² - 2t³ for t = step / 14: step 2 gives 0.0612 - 0.0058 = 0.0554. The
  // tolerance is half a unit of the table's fourth decimal.
  for (int step = 0; step <= 14; ++step) EXPECT_NEAR(fade_alpha(step), table[step], 5e-5) << step;
  EXPECT_DOUBLE_EQ(fade_alpha(7), 0.5);
}

}  // namespace
