// The roster's rules without a window: the filter, the diff of two shown
// lists, the flush's wait for the pointer, the card's placement and text.
#include <gtest/gtest.h>

#include <chrono>
#include <numeric>

#include "app/desktop/model/roster_rules.hpp"
#include "app/desktop/roster/card_place.hpp"
#include "chat_samples.hpp"

namespace {

using namespace app::desktop;
using chat_samples::member;

QString u8(const char* s) { return QString::fromUtf8(s); }

// The tag is kept in a field apart from the name, so a filter can match it only through the name
// as shown.
chat::ChatUser tagged(std::uint32_t id, std::string name, std::string tag) {
  chat::ChatUser u = member(id, std::move(name));
  u.clan_tag = std::move(tag);
  return u;
}

TEST(RosterFilter, MatchTable) {
  struct Case {
    const char* what;
    chat::ChatUser member;
    QString filter;
    bool matches;
  };
  // The filter is trimmed and lower-cased, then sought in the shown name and in the raw name, each
  // by itself. Some literals are split after a hex escape because the escape would take in the hex
  // digits that follow: "\xAA" next to "ai" would read the a as part of the number.
  const Case cases[] = {
      {"empty filter", member(1, "Ann#1234"), "", true},
      {"only spaces", member(1, "Ann#1234"), "   \t", true},
      {"word with spaces around", member(1, "Ann#1234"), "  an ", true},
      {"case folded", member(1, "Ann#1234"), "ANN", true},
      {"number through the raw name only", member(1, "Ann#1234"), "#12", true},
      {"the raw name keeps the number", member(1, "Ann#1234"), "ann#1", true},
      {"not a substring", member(1, "Ann#1234"), "bob", false},
      {"clan tag through the shown name", tagged(1, "Ann", "ABC"), "<abc>", true},
      {"clan tag is not in the raw name", tagged(1, "Ann", "ABC"), "abc> b", false},
      {"no name: the shown User id", member(42, std::nullopt), "user 4", true},
      {"no name and no match", member(42, std::nullopt), "ann", false},
      {"accented name, accented filter", member(1, "Zoë#1"), u8("ZOË"), true},
      {"accented filter on a plain name", member(1, "Zoe#1"), u8("zoë"), false},
      {"full lower-casing of the name", member(1, "ÉLODIE"), u8("élo"), true},
      {"Kelvin sign lower-cases to k",
       member(1,
              "\xE2\x84\xAA"
              "ai"),
       "kai", true},
      {"emoji", member(1, "Rock\xF0\x9F\xA4\x98#7"), u8("\xF0\x9F\xA4\x98"), true},
      {"Unicode white space trimmed", member(1, "Ann"),
       u8("\xE2\x80\x83"
          "ann\xC2\xA0"),
       true},
  };
  for (const Case& c : cases) EXPECT_EQ(roster_filter_matches(c.member, c.filter), c.matches) << c.what;

  // The ids are deliberately out of order, 5, 2, 9, so that a result sorted by id would not pass
  // as one in list order.
  const std::vector<chat::ChatUser> list = {member(5, "Bob#1"), member(2, "Ann#12"), member(9, "Anna")};
  EXPECT_EQ(filtered_user_ids(list, "ann"), (std::vector<std::uint32_t>{2, 9})) << "in list order";
  EXPECT_EQ(filtered_user_ids(list, " "), (std::vector<std::uint32_t>{5, 2, 9}));
}

TEST(RosterFilter, TypingAndDeleting) {
  const QString q63(63, 'q');
  struct Case {
    const char* what;
    QString current, typed;
    std::optional<QString> result;
  };
  // Control characters go first, then as much is taken as fits into 64 code points. In the last
  // case 62 letters and two emoji make 64 code points but 66 UTF-16 units, and the x finds no
  // room. No value means that the filter stays as it was.
  const Case cases[] = {
      {"plain", "ab", "c", "abc"},
      {"control characters dropped", "",
       u8("a\x01"
          "b\xC2\x85"
          "c\x7f"),
       "abc"},
      {"cut to 64", q63, "abc", q63 + "a"},
      {"full filter takes nothing", QString(64, 'q'), "r", std::nullopt},
      {"64 counts code points, not UTF-16 units", QString(62, 'q'), u8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80x"),
       QString(62, 'q') + u8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80")},
  };
  for (const Case& c : cases) EXPECT_EQ(typed_roster_filter(c.current, c.typed), c.result) << c.what;

  // The emoji is a surrogate pair in a QString; dropping a single unit would leave half a
  // character behind.
  EXPECT_EQ(without_last_character(u8("z\xF0\x9F\x98\x80")), "z") << "Delete removes one scalar value";
  EXPECT_EQ(without_last_character(u8("z\xC3\xA9")), "z");
  EXPECT_EQ(without_last_character(""), "");
}

// Gives from up to but not including to: ids(0, 100) ends at 99. from must not exceed to, since
// the unsigned difference is the size.
std::vector<std::uint32_t> ids(std::uint32_t from, std::uint32_t to) {
  std::vector<std::uint32_t> v(to - from);
  std::iota(v.begin(), v.end(), from);
  return v;
}

std::vector<int> positions(int from, int to) {
  std::vector<int> v(std::size_t(to - from));
  std::iota(v.begin(), v.end(), from);
  return v;
}

TEST(RosterDiff, ClassificationTable) {
  using V = std::vector<std::uint32_t>;
  using P = std::vector<int>;
  const V hundred = ids(0, 100);
  V less24 = hundred, less25 = hundred;
  // Rows 10 to 33 go here, 24 in all, and rows 10 to 34 on the next line, 25 in all: one list on
  // each side of the limit.
  less24.erase(less24.begin() + 10, less24.begin() + 34);
  less25.erase(less25.begin() + 10, less25.begin() + 35);
  V swapped = hundred;
  std::swap(swapped[3], swapped[4]);
  struct Case {
    const char* what;
    V before, after;
    RosterChange change;
    P removed, inserted;
  };
  // Removed positions count in `before` and inserted ones in `after`: from {1, 2, 3} to {1, 3, 4},
  // position 1 goes and position 2 comes. The members who stay must keep their order among
  // themselves; if they do not, both lists are empty and the table reloads.
  const Case cases[] = {
      {"identical: rows redraw in place", {1, 2, 3}, {1, 2, 3}, RosterChange::RedrawRows, {}, {}},
      {"both empty", {}, {}, RosterChange::RedrawRows, {}, {}},
      {"one joins, one leaves", {1, 2, 3}, {1, 3, 4}, RosterChange::Animate, {1}, {2}},
      {"first list", {}, {7, 8}, RosterChange::Animate, {}, {0, 1}},
      {"24 leave", hundred, less24, RosterChange::Animate, positions(10, 34), {}},
      {"24 join", less24, hundred, RosterChange::Animate, {}, positions(10, 34)},
      {"25 leave", hundred, less25, RosterChange::Reload, {}, {}},
      {"kept members reorder", hundred, swapped, RosterChange::Reload, {}, {}},
      {"reorder plus a join", {1, 2}, {2, 1, 3}, RosterChange::Reload, {}, {}},
  };
  for (const Case& c : cases) {
    const RosterDiff d = roster_diff(c.before, c.after);
    EXPECT_EQ(d.change, c.change) << c.what;
    EXPECT_EQ(d.removed, c.removed) << c.what;
    EXPECT_EQ(d.inserted, c.inserted) << c.what;
  }
}

TEST(RosterFlush, WaitsForThePointerUpTo10Seconds) {
  using Clock = FlushDeferral::Clock;
  using std::chrono::milliseconds;
  // All later times are offsets from this one, so ten seconds pass without waiting.
  const Clock::time_point t0 = Clock::now();
  EXPECT_FALSE(flush_deferral(false, std::nullopt, t0).wait) << "pointer elsewhere: flush";
  EXPECT_FALSE(flush_deferral(false, t0, t0 + milliseconds(400)).since) << "leaving clears the wait";

  FlushDeferral d = flush_deferral(true, std::nullopt, t0);
  EXPECT_TRUE(d.wait);
  EXPECT_EQ(d.since, t0);
  // The caller holds the state: the `since` of each answer goes into the next call. Starting again
  // from the current time would let a resting pointer hold the flush back for good.
  d = flush_deferral(true, d.since, t0 + milliseconds(9999));
  EXPECT_TRUE(d.wait);
  EXPECT_EQ(d.since, t0) << "counted from the first wait";
  // The limit itself already ends the wait, and `since` is cleared with it, so a later wait gets
  // its full ten seconds.
  d = flush_deferral(true, d.since, t0 + milliseconds(10000));
  EXPECT_FALSE(d.wait) << "10 seconds at most";
  EXPECT_FALSE(d.since);
  EXPECT_TRUE(flush_deferral(true, t0 + milliseconds(5), t0).wait) << "a clock that went back still waits";
}

TEST(MemberCard, OriginAtTheFourEdges) {
  const app::platform::Rect b{0, 0, 1180, 780};
  struct Case {
    const char* what;
    app::platform::Rect anchor;
    app::platform::Point origin;
  };
  // The numbers fit a card 286 wide and 152 high, 10 away from the anchor and at least 8 inside
  // the bounds. For the first row x is 864 - 10 - 286 = 568 and y is 400 + 26 - 76 = 350, centred
  // on the anchor. y grows upwards, so an anchor at y = 0 is at the bottom and its card is raised
  // from -61 to 8.
  const Case cases[] = {
      {"a roster row: left of it", {864, 400, 288, 52}, {568, 350}},
      {"near the left edge: right of it", {10, 400, 100, 20}, {120, 334}},
      {"exactly fits on the left", {304, 400, 100, 20}, {8, 334}},
      {"near the right edge too: kept 8 inside", {200, 400, 960, 20}, {886, 334}},
      {"near the bottom: pushed up", {864, 0, 288, 30}, {568, 8}},
      {"near the top: pushed down", {864, 760, 288, 20}, {568, 620}},
  };
  for (const Case& c : cases) EXPECT_EQ(tooltip_origin(b, c.anchor), c.origin) << c.what;
}

TEST(MemberCard, PresenceValue) {
  struct Case {
    chat::PresenceState state;
    std::optional<std::uint32_t> id;
    const char* text;
  };
  using enum chat::PresenceState;
  // The number is shown only where there is one. 4000000000 is beyond a signed 32-bit integer, so
  // it would come out negative if it were printed as one.
  const Case cases[] = {
      {Away, 77, "Away \xC2\xB7 #77"},        {Away, std::nullopt, "Away"},
      {Unknown, std::nullopt, "Unknown"},     {InGame, 4000000000u, "In Game \xC2\xB7 #4000000000"},
      {Available, std::nullopt, "Available"}, {Offline, std::nullopt, "Offline"},
  };
  for (const Case& c : cases) {
    chat::ChatUser u = member(1, "A");
    u.presence_state = c.state;
    u.presence_id = c.id;
    EXPECT_EQ(presence_value(u), c.text) << c.text;
  }
}

}  // namespace
