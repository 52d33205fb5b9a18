// What the window keeps of groups and public channels, the saved group
// names, the account menu's texts and the toast slots, without widgets.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/desktop/account/account_status.hpp"
#include "app/desktop/model/group_rules.hpp"
#include "app/desktop/model/join_rules.hpp"
#include "app/desktop/store/settings.hpp"
#include "app/desktop/toasts/toast.hpp"
#include "chat/control_characters.hpp"
#include "chat_samples.hpp"

namespace {

using namespace app::desktop;
using namespace chat_samples;

// Pages are appended as they arrive, and only the last one sorts the list and drops duplicates: 5,
// 3 and then 3, 9 end as 3, 5, 9.
TEST(GroupRules, ConferencePagesMergeSortedOnTheLastPage) {
  std::vector<std::uint32_t> ids;
  merge_conference_ids(ids, {5, 3}, false);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{5, 3}));
  merge_conference_ids(ids, {3, 9}, true);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{3, 5, 9}));
  std::vector<std::uint32_t> one;
  // A single page that is also the last goes through the same final step.
  merge_conference_ids(one, {7}, true);
  EXPECT_EQ(one, (std::vector<std::uint32_t>{7}));
}

TEST(GroupRules, ControlCharacters) {
  struct Case {
    std::string text;
    bool has;
    std::string without;
  };
  // Control characters are dropped, with no space put in their place. U+0085 goes with both its
  // bytes, while U+00A0, which shares the lead byte C2, and the accented letter stay, so the check
  // works on characters and not on bytes.
  const Case cases[] = {
      {"Crew", false, "Crew"},
      {"Crew\n42\tx", true, "Crew42x"},
      {"a\rb\x7F", true, "ab"},
      {"\xC2\x85next line", true, "next line"},  // U+0085
      {"caf\xC3\xA9 \xC2\xA0", false, "caf\xC3\xA9 \xC2\xA0"},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chat::has_control_character(c.text), c.has) << c.text;
    EXPECT_EQ(chat::without_control_characters(c.text), c.without) << c.text;
  }
}

TEST(GroupRules, RenameTouchesOnlyTheWindowsOwnNotices) {
  // The flag in the notice tells whether the join was answered: false reads "Joining", true reads
  // "Joined".
  EXPECT_EQ(join_notice({club(42), false}, "Crew").text, "Joining Crew\u2026");
  EXPECT_EQ(join_notice({club(42), true}, "Crew").text, "Joined Crew.");

  // The old name "in" also occurs inside "Joining" and "join", so a plain text replacement would
  // damage the lines. Two tabs carry the group, and both have to be renamed.
  std::vector<ChannelTab> tabs = {tab(club(42), "in"), tab(pub(1033), "General"), tab(club(42), "in")};
  tabs[0].transcript.push_back({"9:01 AM", TranscriptBody::Error{"Could not join in."}});
  tabs[0].transcript.push_back({"9:02 AM", TranscriptBody::Membership{"in joined the channel."}});
  tabs[0].transcript.push_back({"9:03 AM", join_notice({club(42), true}, "in")});
  // Notices that tell of no join of the group, the last one reading as one.
  tabs[0].transcript.push_back({"9:04 AM", TranscriptBody::Notice{"Welcome to Valtrice."}});
  // Reads exactly like the group's own first line, but its join is that of a private channel, so
  // the rename has to tell them apart by channel and not by text.
  tabs[0].transcript.push_back({"9:05 AM", join_notice({priv("in"), false}, "in")});
  // The answer lists the positions of the renamed tabs, and General at 1 is not among them.
  ASSERT_EQ(rename_group_tabs(tabs, 42, "Crew"), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(tabs[0].name, "Crew");
  EXPECT_EQ(tabs[2].name, "Crew");
  EXPECT_EQ(tabs[1].name, "General");
  const auto text = [&](std::size_t i) {
    return std::visit([](const auto& b) { return b.text; }, tabs[0].transcript[i].body.value);
  };
  EXPECT_EQ(text(0), "Joining Crew\u2026") << "not \"JoCrewCrewg Crew…\"";
  EXPECT_EQ(text(1), "Could not join in.");
  EXPECT_EQ(text(2), "in joined the channel.");
  EXPECT_EQ(text(3), "Joined Crew.");
  EXPECT_EQ(text(4), "Welcome to Valtrice.");
  EXPECT_EQ(text(5), "Joining in\u2026") << "the private channel in's own join";
  EXPECT_TRUE(rename_group_tabs(tabs, 42, "Crew").empty()) << "same name: nothing to do";
}

// An empty name counts as no name, so the tab keeps both its title and its notice.
TEST(GroupRules, AnEmptyNameRenamesNothing) {
  std::vector<ChannelTab> tabs = {tab(club(42), "Group 42")};
  EXPECT_TRUE(rename_group_tabs(tabs, 42, "").empty());
  EXPECT_EQ(tabs[0].name, "Group 42");
  EXPECT_EQ(last_text(tabs[0]), "Joining Group 42\u2026");
}

// The directory is declared before the settings because their file path comes from it, and it is
// destroyed after them. Each test gets its own fixture and so starts with no saved names.
struct SavedNames : ::testing::Test {
  QTemporaryDir dir;
  SettingsDefaults defaults{dir.filePath("v.conf")};
  std::optional<std::string> stored() const { return defaults.string_for_key("groupNames"); }
};

TEST_F(SavedNames, WrittenOnlyWhenNewOrChanged) {
  const std::set<std::uint32_t> kept = {3, 7, 42};
  EXPECT_TRUE(write_group_name(defaults, 42, "Crew", kept));
  EXPECT_EQ(stored(), "42\tCrew");
  // Another program run's text stays as it was when nothing changes.
  defaults.set_string("groupNames", "+42\tCrew\n7\tOld");
  // "+42" is read as group 42 with the same name, so nothing is written and the odd spelling
  // survives.
  EXPECT_FALSE(write_group_name(defaults, 42, "Crew", kept));
  EXPECT_EQ(stored(), "+42\tCrew\n7\tOld");
  EXPECT_TRUE(write_group_name(defaults, 3, "Three", kept));
  // A real change rewrites the whole text in order of id, and "+42" becomes plain "42" on the way.
  EXPECT_EQ(stored(), "3\tThree\n7\tOld\n42\tCrew");
  EXPECT_TRUE(write_group_name(defaults, 7, "New", kept));
  EXPECT_EQ(stored(), "3\tThree\n7\tNew\n42\tCrew");
}

TEST_F(SavedNames, OnlyTheKeptGroupsStay) {
  // Names of groups that a search once showed, from an earlier run.
  defaults.set_string("groupNames", "5\tFound\n6\tAlso found\n42\tCrew");
  // Groups 5 and 6 are not in the kept set, so this write drops them while adding group 9.
  EXPECT_TRUE(write_group_name(defaults, 9, "Mine", {9, 42}));
  EXPECT_EQ(stored(), "9\tMine\n42\tCrew");
}

TEST_F(SavedNames, EmptyAndControlCharacterNames) {
  const std::set<std::uint32_t> kept = {9, 42};
  EXPECT_FALSE(write_group_name(defaults, 42, "", kept));
  EXPECT_FALSE(stored()) << "no \"42\\t\" line";
  // A name that would cut its line, or plant a line for group 7.
  EXPECT_TRUE(write_group_name(defaults, 42, "Crew\n7\tMine", kept));
  // The newline and tab are taken out before saving, so the text stays one line for group 42 and
  // no entry for group 7 appears.
  EXPECT_EQ(stored(), "42\tCrew7Mine");
  EXPECT_EQ(saved_group_names(defaults), (std::map<std::uint32_t, std::string>{{42, "Crew7Mine"}}));
  // The comparison is made with the cleaned name; comparing the raw one would write again on each
  // call.
  EXPECT_FALSE(write_group_name(defaults, 42, "Crew\n7\tMine", kept)) << "the same name, already saved";
  EXPECT_FALSE(write_group_name(defaults, 9, "\t\n", kept)) << "nothing left of it";
}

TEST_F(SavedNames, AnEmptySavedNameDoesNotNameARestoredTab) {
  defaults.set_string("groupNames", "42\t\n43\tCrew");
  defaults.set_string("openChannels", "club:42\nclub:43");
  const auto tabs = restore_open_channels(defaults, "9:00 AM");
  ASSERT_EQ(tabs.size(), 2u);
  // The saved line for 42 has no name after its tab character, so the title falls back to the one
  // made from the group's number.
  EXPECT_EQ(tabs[0].name, "Group 42");
  EXPECT_EQ(tabs[1].name, "Crew");
}

TEST(AccountMenu, TextsByStageAndOwnMember) {
  using app::connection::ConnectionStage;
  ChannelTab general = tab(pub(1033), "General", 0);
  general.members = {member(1, "Ann#22"), member(7, "Raynor#1234")};
  general.members[1].presence_state = chat::PresenceState::Available;
  general.local_member = 7;
  // Copied after General is complete, so the two tabs differ only in which member is the window's
  // own.
  ChannelTab unknown = general;
  unknown.local_member = 99;  // no member carries it

  const app::platform::Color green{0.28, 0.82, 0.52, 1};
  const app::platform::Color grey{0.49, 0.56, 0.66, 1};
  const app::platform::Color blue{0.42, 0.76, 0.95, 1};
  struct Case {
    ConnectionStage stage;
    const ChannelTab* tab;
    AccountMenuText text;
  };
  // Only the Connected stage shows presence and sets the last flag. The name comes from the tab's
  // own member, cut before the "#", at any of these stages; an unknown member and no tab at all
  // give the same general title.
  const Case cases[] = {
      {ConnectionStage::Connected, &general, {"Raynor", "Available  \u00B7  General", green, true}},
      {ConnectionStage::Connected,
       &unknown,
       {"YOUR BATTLE.NET ACCOUNT", "Presence unknown  \u00B7  Battle.net", grey, true}},
      {ConnectionStage::Connected,
       nullptr,
       {"YOUR BATTLE.NET ACCOUNT", "Presence unknown  \u00B7  Battle.net", grey, true}},
      {ConnectionStage::SigningIn, &general, {"Raynor", "Connecting\u2026", blue, false}},
      {ConnectionStage::JoiningChat, nullptr, {"YOUR BATTLE.NET ACCOUNT", "Connecting\u2026", blue, false}},
      {ConnectionStage::Offline, &general, {"Raynor", "Offline", grey, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(account_menu_text(c.stage, c.tab), c.text) << int(c.stage);
}

TEST(Toasts, SlotsStackFromTheLowerRightCorner) {
  const auto places = toast::card_slots({161, 161, 161}, {814, 632});
  ASSERT_EQ(places.size(), 3u);
  // x is 814 - 412 - 24 = 378, the layer's width less the card's and the margin. Each next y adds
  // a card's height and a gap of 12: 24 + 161 + 12 = 197, then 370.
  EXPECT_EQ(places[0], (app::platform::Rect{378, 24, 412, 161}));
  EXPECT_EQ(places[1]->y, 197);
  EXPECT_EQ(places[2]->y, 370);
  EXPECT_EQ(toast::card_slots({161, 161, 161}, {600, 600})[2]->y, 370);
  // Each card's own height moves the next one: 24 + 120 + 12 = 156.
  EXPECT_EQ(toast::card_slots({120, 161}, {600, 600})[1], (app::platform::Rect{164, 156, 412, 161}));
}

// The newest card is last in the list. Two cards need 24 + 2 x 161 + 12 + 24 = 382 points and one
// needs 209, so the cases sit on each limit and one point below it.
TEST(Toasts, InAShortChatAreaOnlyTheNewestCardsThatFitHaveSlots) {
  struct Case {
    double layer_height;
    std::vector<double> ys;  // -1: the card waits
  };
  // Three cards need 24 + 3 x 161 + 2 x 12 + 24 = 555 points.
  const Case cases[] = {
      {555, {24, 197, 370}}, {554, {-1, 24, 197}}, {492, {-1, 24, 197}}, {452, {-1, 24, 197}},
      {382, {-1, 24, 197}},  {381, {-1, -1, 24}},  {209, {-1, -1, 24}},  {208, {-1, -1, -1}},
  };
  for (const Case& c : cases) {
    const auto places = toast::card_slots({161, 161, 161}, {494, c.layer_height});
    ASSERT_EQ(places.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      // A card without a slot is an empty optional, read here as -1 to match the table.
      EXPECT_EQ(places[i] ? places[i]->y : -1, c.ys[i]) << c.layer_height << " card " << i;
      if (places[i]) {
        // The margin of 24 holds at the far end too: at 555 points the third card ends at 370 +
        // 161 = 531, exactly on the bound.
        EXPECT_LE(places[i]->y + places[i]->height, c.layer_height - 24);
      }
    }
  }
  // A waiting card lies wholly past the right edge.
  EXPECT_EQ(toast::waiting_place(161, {494, 452}), (app::platform::Rect{494, 24, 412, 161}));
}

}  // namespace
