/*
 * Checks how settings are stored in a file, how stored values convert between types, and how
 * channel tabs and group names are rebuilt from stored text. Values go in through SettingsDefaults
 * and come back through its typed getters or through the restore and write functions built on the
 * same keys. Channels are kept one per line as a prefix and a value, group names one per line as a
 * number, a tab and a name.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <climits>

#include <string>
#include <vector>

#include "app/desktop/store/settings.hpp"
#include "test_app.hpp"

namespace {

using namespace app::desktop;

// The test framework builds a new fixture for each test, so each one starts with its own empty
// directory and no settings leak between tests.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_test::app();
    // A fatal failure here keeps the test body from running with a path that has no directory
    // behind it.
    ASSERT_TRUE(dir_.isValid());
    path_ = dir_.filePath("Valtrice.conf");
  }
  // A fresh reader of the same file, as the next launch would be.
  SettingsDefaults reopen() { return SettingsDefaults(path_); }

  // Deletes the directory and the settings files in it when the fixture is destroyed.
  QTemporaryDir dir_;
  QString path_;
};

// The writer is synced and destroyed at the end of the inner block before the file is read again,
// so the checks see what was stored and not values held in memory.
TEST_F(SettingsTest, CoercionsSurviveTheFile) {
  {
    SettingsDefaults d(path_);
    d.set_bool("flag", false);
    d.set_integer("count", 7);
    d.set_double("delay", 550.0);
    d.set_string("yes", "YES");
    d.set_string("padded", "  +0012abc");
    d.set_string("word", "hello");
    d.set_string("lines", "public:1033\nclub:42");
    d.sync();
  }
  const SettingsDefaults d = reopen();
  struct Row {
    const char* key;
    bool as_bool;
    long long as_integer;
  };
  // Reading "  +0012abc" as an integer skips the spaces, takes the sign and zeros, and stops at
  // 'a', giving 12. "YES" is true as a switch yet has no digits, so its integer is 0; a missing
  // key gives false and 0.
  const Row rows[] = {
      {"flag", false, 0},   {"count", true, 7}, {"delay", true, 550},  {"yes", true, 0},
      {"padded", true, 12}, {"word", false, 0}, {"missing", false, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(d.bool_for_key(r.key), r.as_bool) << r.key;
    EXPECT_EQ(d.integer_for_key(r.key), r.as_integer) << r.key;
  }
  EXPECT_EQ(d.string_for_key("lines"), "public:1033\nclub:42");
  EXPECT_EQ(d.string_for_key("count"), "7");
  EXPECT_EQ(d.string_for_key("missing"), std::nullopt);
  EXPECT_DOUBLE_EQ(d.double_for_key("delay"), 550.0);
  // An absent switch reads as its own default; a stored false stays off.
  EXPECT_TRUE(read_bool_setting(d, "missing", true));
  EXPECT_FALSE(read_bool_setting(d, "missing", false));
  EXPECT_FALSE(read_bool_setting(d, "flag", true));
}

// A leading number makes text true unless it is zero, so "007" and " -42x" are true and "0" is
// false; the single letter "t" is enough as well. Twenty nines do not fit in a long long, and the
// result stops at LLONG_MAX instead of wrapping.
TEST_F(SettingsTest, TextCoercionTable) {
  SettingsDefaults d(path_);
  struct Row {
    const char* text;
    bool as_bool;
    long long as_integer;
  };
  const Row rows[] = {
      {"true", true, 0},    {"no", false, 0}, {"0", false, 0}, {"007", true, 7},
      {" -42x", true, -42}, {"t", true, 0},   {"", false, 0},  {"99999999999999999999", true, LLONG_MAX}};
  for (const Row& r : rows) {
    d.set_string("k", r.text);
    EXPECT_EQ(d.bool_for_key("k"), r.as_bool) << r.text;
    EXPECT_EQ(d.integer_for_key("k"), r.as_integer) << r.text;
  }
}

struct TabExpectation {
  std::string name;
  std::string first_line;
};

// Restores the tabs and checks what holds for every case: one notice line stamped with the given
// time, and no slot yet. Only the name and the notice text are left for the table to compare.
std::vector<TabExpectation> tabs_of(const Defaults& d) {
  std::vector<TabExpectation> out;
  for (const ChannelTab& t : restore_open_channels(d, "9:41 AM")) {
    EXPECT_EQ(t.transcript.size(), 1u);
    EXPECT_EQ(t.transcript.front().time, "9:41 AM");
    EXPECT_FALSE(t.slot.has_value());
    const auto* notice = t.transcript.front().body.as<TranscriptBody::Notice>();
    EXPECT_NE(notice, nullptr);
    // A failed EXPECT does not stop the function, so the null case still needs handling here; it
    // yields an empty line that then shows up in the comparison.
    out.push_back({t.name, notice ? notice->text : ""});
  }
  return out;
}

bool operator==(const TabExpectation& a, const TabExpectation& b) {
  return a.name == b.name && a.first_line == b.first_line;
}
// The test framework finds this by the type's namespace and uses it to print readable tabs when a
// comparison fails.
void PrintTo(const TabExpectation& t, std::ostream* os) { *os << "{" << t.name << ", " << t.first_line << "}"; }

// Stored open channels win over home channels, and General with a welcome is the fallback when
// neither yields a tab. The optionals matter: an absent open list lets the home channels in, while
// a stored empty one blocks them.
TEST_F(SettingsTest, RestoreOpenChannelsTable) {
  struct Case {
    const char* what;
    std::optional<std::string> open;
    std::optional<std::string> home;
    std::optional<std::string> groups;
    std::vector<TabExpectation> tabs;
  };
  const std::string ell = "\u2026";
  // Public numbers must fit in 16 bits: 65536 and -5 are dropped, "+1030" is accepted, and the
  // upper-case prefix is not recognised. General gets the welcome only as the first tab; further
  // down it is joined like the others. Only neighbouring repeats are merged, so "club:7" twice
  // gives one tab.
  const std::vector<Case> cases = {
      {"nothing stored", std::nullopt, std::nullopt, std::nullopt, {{"General", "Welcome to Valtrice."}}},
      {"repeat after another key stays",
       "public:1033\nclub:42\npublic:1033",
       std::nullopt,
       std::nullopt,
       {{"General", "Welcome to Valtrice."},
        {"Group 42", "Joining Group 42" + ell},
        {"General", "Joining General" + ell}}},
      {"adjacent repeats drop, private names keep spaces",
       "club:7\nclub:7\nprivate:my room",
       std::nullopt,
       std::nullopt,
       {{"Group 7", "Joining Group 7" + ell}, {"my room", "Joining my room" + ell}}},
      {"invalid numbers and prefixes",
       "public:65536\npublic:-5\npublic:+1030\nPUBLIC:1031",
       std::nullopt,
       std::nullopt,
       {{"Arcade", "Joining Arcade" + ell}}},
      {"seven at most",
       "public:1\npublic:2\npublic:3\npublic:4\npublic:5\npublic:6\npublic:7\npublic:8\npublic:9\npublic:10",
       std::nullopt,
       std::nullopt,
       {{"Public 1", "Joining Public 1" + ell},
        {"Public 2", "Joining Public 2" + ell},
        {"Public 3", "Joining Public 3" + ell},
        {"Public 4", "Joining Public 4" + ell},
        {"Public 5", "Joining Public 5" + ell},
        {"Public 6", "Joining Public 6" + ell},
        {"Public 7", "Joining Public 7" + ell}}},
      {"home channels when open channels is absent, named by the group names",
       std::nullopt,
       "club:5",
       "5\tFriday Cup",
       {{"Friday Cup", "Joining Friday Cup" + ell}}},
      {"home channels without a stored name",
       std::nullopt,
       "club:5",
       std::nullopt,
       {{"Group 5", "Joining Group 5" + ell}}},
      {"empty open channels hides home channels", "", "club:5", std::nullopt, {{"General", "Welcome to Valtrice."}}},
      {"bare private prefix skipped, one space is a name",
       "private:\nprivate: ",
       std::nullopt,
       std::nullopt,
       {{" ", "Joining  " + ell}}},
      {"carriage returns",
       "public:1034\r\npublic:1029\r\n",
       std::nullopt,
       std::nullopt,
       {{"New Player", "Joining New Player" + ell}, {"Public 1029", "Joining Public 1029" + ell}}},
      {"General only first",
       "club:1\npublic:1033",
       std::nullopt,
       std::nullopt,
       {{"Group 1", "Joining Group 1" + ell}, {"General", "Joining General" + ell}}},
  };
  for (const Case& c : cases) {
    // Each case gets its own file, so a key left unset is truly absent and not a leftover from the
    // row before.
    SettingsDefaults d(dir_.filePath(QString::fromStdString(std::string("case-") + c.what + ".conf")));
    if (c.open) d.set_string(keys::open_channels, *c.open);
    if (c.home) d.set_string(keys::home_channels, *c.home);
    if (c.groups) d.set_string(keys::group_names, *c.groups);
    EXPECT_EQ(tabs_of(d), c.tabs) << c.what;
  }
}

// Each line splits at its first tab, so "7" keeps the second tab in its name. A later line
// replaces an earlier one for the same number: "+6" reads as 6, and its empty name overwrites "x".
// Lines without a tab or a valid number are skipped.
TEST_F(SettingsTest, GroupNameLines) {
  SettingsDefaults d(path_);
  d.set_string(keys::group_names, "5\tFirst\n6\tx\n5\tSecond\n+6\t\nabc\tNope\nno tab here\n7\ttab\tinside");
  const auto names = saved_group_names(d);
  const std::map<std::uint32_t, std::string> expected = {{5, "Second"}, {6, ""}, {7, "tab\tinside"}};
  EXPECT_EQ(names, expected);
}

TEST_F(SettingsTest, WritersRoundTrip) {
  SettingsDefaults d(path_);
  write_open_channels(
      d, {chat::ChatChannel::Public{1033}, chat::ChatChannel::Club{42}, chat::ChatChannel::Private{"a b"}});
  EXPECT_EQ(d.string_for_key(keys::open_channels), "public:1033\nclub:42\nprivate:a b");
  // An empty list is stored as an empty string and the key is not removed, so the next restore
  // does not fall back to the home channels.
  write_open_channels(d, {});
  EXPECT_EQ(d.string_for_key(keys::open_channels), "");

  const std::set<std::uint32_t> kept = {3, 9};
  EXPECT_TRUE(write_group_name(d, 9, "Nine", kept));
  EXPECT_TRUE(write_group_name(d, 3, "Three", kept));
  // The result tells whether the stored text changed: writing the same name again returns false, a
  // new name for 9 returns true. Lines are ordered by number, so 3 comes first although 9 was
  // written before it.
  EXPECT_FALSE(write_group_name(d, 9, "Nine", kept));
  EXPECT_TRUE(write_group_name(d, 9, "New Nine", kept));
  EXPECT_EQ(d.string_for_key(keys::group_names), "3\tThree\n9\tNew Nine");
}

}  // namespace
