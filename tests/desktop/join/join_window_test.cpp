// The join dialog, the group events, the invitation cards and the account
// menu in the launched window, driven as the network thread drives it.
#include <gtest/gtest.h>

#include <QTest>

#include <cstdlib>
#include <optional>

#include "app/desktop/shell/construction.hpp"
#include "app/platform/animation.hpp"
#include "chat_window.hpp"

namespace {

using namespace app::desktop;
using namespace chat_samples;
using namespace chat_window_test;

// Launch options that seed the saved settings before a test looks at the window. Each line of
// openChannels is a kind and a value, as in "public:1033" or "club:42", and each line of
// groupNames is an id, a tab and a name.
desktop_test::LaunchOptions with_channels(std::string lines, std::string group_names = {}) {
  desktop_test::LaunchOptions o;
  // The strings are captured by value because the callback is stored in the options and runs after
  // this function's parameters are gone.
  o.stored = [lines, group_names](Defaults& d) {
    d.set_string("openChannels", lines);
    // An empty group_names leaves the key unset rather than storing an empty string, so a test can
    // still expect that no names were saved.
    if (!group_names.empty()) d.set_string("groupNames", group_names);
  };
  return o;
}

// A group's details as the network thread reports them. The name is optional, and tests also pass
// an empty string, which counts as no name; member set to true makes the group one of the user's
// own.
chat::ChatEvent::GroupUpdate group(std::uint32_t id, std::optional<std::string> name, bool member = false,
                                   std::uint8_t category = 3) {
  return {std::move(name), id, false, member, 0, category};
}

// Picks the commands of one kind out of a batch, copied in the order they were sent. Callers pass
// commands(), which hands over what has gathered since its last call and leaves nothing behind, so
// a batch can be examined only once unless the test keeps it.
template <class Kind>
std::vector<Kind> sent(const std::vector<ClientCommand>& commands) {
  std::vector<Kind> out;
  // as() yields null for a command of another kind, so those are skipped.
  for (const auto& c : commands)
    if (const auto* k = c.as<Kind>()) out.push_back(*k);
  return out;
}

// Adds the join dialog's shortcuts to the shared chat window fixture. The helpers look everything
// up again on each call, so a test reads the present rows, buttons and cards and not ones kept
// from before a render.
struct JoinWindow : ChatWindow {
  using ChatWindow::ChatWindow;

  app::platform::TextField* field() { return join_dialog().join_field.get(); }
  // Opens the dialog as the application does. ASSERT_TRUE returns from this helper only, so a
  // calling test carries on after a failed open and reports its own failures as well.
  void open_dialog() {
    delegate->join().begin_join();
    ASSERT_TRUE(open(OverlayKind::Join));
  }
  // Sends real key events to the line edit, so the text reaches the dialog through its ordinary
  // change handling. Text placed with set_text needs text_did_change called by hand.
  void type(const char* text) { QTest::keyClicks(field()->line_edit(), text); }
  void key(Qt::Key k) { QTest::keyClick(field()->line_edit(), k); }
  // Reads the rows' data rather than the drawn list; row_buttons() covers what was drawn.
  std::vector<std::string> row_names() {
    std::vector<std::string> out;
    for (const auto& r : *join_dialog().join_rows.borrow()) out.push_back(r.name);
    return out;
  }
  // The row buttons the last render drew, by tag: the list's only buttons.
  std::vector<PointerButton*> row_buttons() {
    // The cast drops other subviews, such as the label an empty list shows. Tests use a row's
    // index as its button's index, so the buttons must stay in row order.
    std::vector<PointerButton*> out;
    for (auto* v : join_dialog().join_list->document_view()->subviews())
      if (auto* b = dynamic_cast<PointerButton*>(v)) out.push_back(b);
    return out;
  }
  std::string overlay_title() { return connection().connection_title->text().toStdString(); }
  std::string overlay_detail() { return connection().connection_detail->text().toStdString(); }
  std::size_t cards() { return delegate->toasts().toast_cards().size(); }
};

// Follows one search from the first keystroke to the rows: a delay, a single command, ids in the
// answer, names in later updates, and the rows last.
TEST(JoinDialog, SearchGoesOutOnceAfterTheLastKeystroke) {
  JoinWindow w;
  w.connect();
  w.open_dialog();
  // Throws away what connecting sent, so that the checks below see only what typing causes.
  w.commands();
  w.type("gen");
  EXPECT_TRUE(sent<ClientCommand::SearchGroups>(w.commands()).empty()) << "not before the wait";
  // Kept outside the predicate because every poll empties the command queue; a search found in one
  // poll would be gone by the next.
  std::vector<ClientCommand::SearchGroups> searches;
  ASSERT_TRUE(desktop_test::spin_until(
      [&] {
        for (auto& s : sent<ClientCommand::SearchGroups>(w.commands())) searches.push_back(s);
        return !searches.empty();
      },
      2000));
  // The predicate is never true, so this runs the event loop for the full 50 ms. A search sent for
  // each letter, or a repeated one, would turn up here and make the count more than one.
  desktop_test::spin_until([] { return false; }, 50);
  for (auto& s : sent<ClientCommand::SearchGroups>(w.commands())) searches.push_back(s);
  ASSERT_EQ(searches.size(), 1u);
  EXPECT_EQ(searches[0].text, "gen");

  // The answer, then the groups' details in a burst: the communities show
  // once the details have come.
  // General is open, so the typed channel is the only row so far.
  w.chat(ChatEvent::GroupSearchResults{{31, 32}});
  // The answer carries bare ids, and a group without a name gets no row yet.
  EXPECT_EQ(w.row_names(), (std::vector<std::string>{"gen"}));
  w.chat(group(31, "Genesis"));
  w.chat(group(32, "Gentry", false, 8));
  // The rows are waited for, not checked at once, because they are rebuilt some time after the
  // details arrive.
  ASSERT_TRUE(desktop_test::spin_until([&] { return w.row_names().size() == 3; }, 2000));
  EXPECT_EQ(w.row_names(), (std::vector<std::string>{"gen", "Genesis", "Gentry"}));
  // Row 2 is Gentry, sent with category 8, which the dialog words as "Broadcaster".
  EXPECT_EQ(w.join_dialog().join_rows.borrow()->at(2).detail, "Broadcaster");

  // Back to two letters: the communities go at once and nothing is sent.
  w.key(Qt::Key_Backspace);
  EXPECT_TRUE(w.delegate->social_model().group_search_results().empty());
  EXPECT_EQ(w.row_names(), (std::vector<std::string>{"ge"}));
  // Gives a search wrongly scheduled for "ge" time to go out before the queue is checked. Three
  // letters were enough above; two must send nothing.
  desktop_test::spin_until([] { return false; }, 60);
  EXPECT_TRUE(sent<ClientCommand::SearchGroups>(w.commands()).empty());
}

TEST(JoinDialog, ClosingKeepsAScheduledSearch) {
  JoinWindow w;
  w.connect();
  w.open_dialog();
  w.type("zerg");
  // Escape comes while the search is still waiting for its delay. The search belongs to the typed
  // text and not to the open dialog, so it must go out after the overlay has closed.
  w.key(Qt::Key_Escape);
  ASSERT_TRUE(desktop_test::spin_until([&] { return !w.open(OverlayKind::Join); }, 2000));
  std::vector<ClientCommand::SearchGroups> searches;
  ASSERT_TRUE(desktop_test::spin_until(
      [&] {
        for (auto& s : sent<ClientCommand::SearchGroups>(w.commands())) searches.push_back(s);
        return !searches.empty();
      },
      2000));
  EXPECT_EQ(searches[0].text, "zerg");
}

TEST(JoinDialog, ArrowsAndTabWrapInsideTheField) {
  JoinWindow w;
  w.connect();
  // Three channels are announced but two rows appear: 1033 is General, which already has a tab, so
  // only 1027 and 1030 are left to offer.
  w.chat(ChatEvent::ConferenceDescriptions{{1027, 1030, 1033}, true});
  w.open_dialog();
  w.window()->activateWindow();
  // Keyboard focus needs an active window, so the event loop gets up to 200 ms to deliver it
  // before the keys are sent.
  desktop_test::spin_until([&] { return w.field()->line_edit()->hasFocus(); }, 200);
  ASSERT_EQ(w.row_names(), (std::vector<std::string>{"Looking for Team", "Arcade"}));
  EXPECT_EQ(w.join_dialog().join_selection, 0u);
  // With two rows, going up from 0 wraps to 1, and one step on from 1 wraps to 0. Tab counts as a
  // step down and must not reach Qt's focus handling, or it would leave the field.
  w.key(Qt::Key_Up);
  EXPECT_EQ(w.join_dialog().join_selection, 1u) << "up from the first row selects the last";
  w.key(Qt::Key_Tab);
  EXPECT_EQ(w.join_dialog().join_selection, 0u) << "Tab from the last row selects the first";
  EXPECT_TRUE(w.field()->line_edit()->hasFocus()) << "Tab stays in the field";
  w.key(Qt::Key_Down);
  ASSERT_EQ(w.join_dialog().join_selection, 1u);
  // Checks the drawn buttons as well as the stored index, since a selection that moved without a
  // new render would leave the old row highlighted.
  const auto buttons = w.row_buttons();
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_TRUE(buttons[1]->selected);
  EXPECT_FALSE(buttons[0]->selected);
  // Typing starts from the first row again.
  w.type("a");
  EXPECT_EQ(w.join_dialog().join_selection, 0u);
}

// A click on an unselected row only selects it; a click on the selected row confirms it. Row 0
// starts selected, so the test uses row 1 to see both steps.
TEST(JoinDialog, ClickSelectsThenJoins) {
  JoinWindow w;
  w.connect();
  w.chat(ChatEvent::ConferenceDescriptions{{1027, 1030}, true});
  w.open_dialog();
  w.commands();
  w.row_buttons()[1]->send_action();
  EXPECT_EQ(w.join_dialog().join_selection, 1u);
  EXPECT_TRUE(w.open(OverlayKind::Join));
  // Nothing may be sent by the first click, so a user can look at a row without joining it.
  EXPECT_TRUE(w.commands().empty());
  // The buttons are fetched again because selecting renders the list, and a pointer from before
  // that might no longer belong to it.
  w.row_buttons()[1]->send_action();
  const auto joins = sent<ClientCommand::JoinChannel>(w.commands());
  ASSERT_EQ(joins.size(), 1u);
  EXPECT_EQ(joins[0].channel, pub(1030));
}

TEST(JoinDialog, ConfirmOpensAWaitingTabAndAsks) {
  JoinWindow w;
  w.connect();
  // Answers General's own join first, so the only pending join counted below is the new one.
  w.join(pub(1033), 0);
  w.open_dialog();
  w.commands();
  w.type("Quiet Room");
  w.key(Qt::Key_Return);
  // The overlay is marked as closing at once, while the tab and its command are already there;
  // nothing waits for the dialog to disappear.
  EXPECT_TRUE(w.overlays().views(OverlayKind::Join).closing);
  EXPECT_EQ(w.tab_names(), (std::vector<std::string>{"General", "Quiet Room"}));
  EXPECT_EQ(w.model().current_tab(), 1u);
  // The tab exists before the server has answered and says so in its last line. The pending entry
  // below ties the later answer to it.
  EXPECT_EQ(last_text(w.model().tabs()->at(1)), "Joining Quiet Room\u2026");
  const auto joins = sent<ClientCommand::JoinChannel>(w.commands());
  ASSERT_EQ(joins.size(), 1u);
  // Text that names no listed channel is taken as a private channel with exactly that name, spaces
  // included.
  EXPECT_EQ(joins[0].channel, priv("Quiet Room"));
  ASSERT_EQ(w.model().pending_joins().size(), 1u);
  EXPECT_EQ(w.model().pending_joins().at(0).channel, priv("Quiet Room"));
  // The new tab is saved at once, without waiting for the join to succeed, one kind:value pair per
  // line in tab order.
  EXPECT_EQ(w.defaults->string_for_key("openChannels"), "public:1033\nprivate:Quiet Room");
}

TEST(JoinDialog, ConfirmOutcomesThatOpenNoTab) {
  // Offline (the dialog's preview, which never connects), an open channel
  // is switched to and its unread mark cleared; nothing is sent. General is
  // open, so only the typed row names it.
  {
    ::setenv("VALTRICE_PREVIEW_JOIN", "", 1);
    // The variable is set only while the window is built and cleared right after, so the later
    // windows in this test do not start in the preview.
    JoinWindow w(with_channels("public:1030\npublic:1033"));
    ::unsetenv("VALTRICE_PREVIEW_JOIN");
    // Marks General unread by hand, so that the check below proves the switch cleared it.
    w.model().edit_tabs()->at(1).unread = true;
    ASSERT_TRUE(w.open(OverlayKind::Join));
    w.type("1033");
    // The row shows the number as typed, yet confirming it finds the open tab for public channel
    // 1033, at index 1 after 1030.
    ASSERT_EQ(w.row_names(), std::vector<std::string>{"1033"});
    w.key(Qt::Key_Return);
    EXPECT_EQ(w.model().current_tab(), 1u);
    EXPECT_FALSE(w.model().tabs()->at(1).unread);
    EXPECT_TRUE(w.commands().empty());
    EXPECT_EQ(w.tab_names().size(), 2u);
  }
  // Seven tabs: the limit line, nothing sent.
  {
    // Seven saved channels fill every place, so the next join must be refused by the window
    // itself, before any command is made.
    JoinWindow w(
        with_channels("public:1027\npublic:1028\npublic:1030\npublic:1031\npublic:1032\npublic:1033\npublic:1034"));
    w.connect();
    w.open_dialog();
    w.commands();
    w.type("Eighth");
    w.key(Qt::Key_Return);
    EXPECT_EQ(w.tab_names().size(), 7u);
    EXPECT_EQ(last_text(w.model().tabs()->at(0)), "You can be in 7 channels at once. Close one to join another.");
    EXPECT_TRUE(sent<ClientCommand::JoinChannel>(w.commands()).empty());
  }
  // A typed name with a tab in it is refused before anything is sent or
  // saved.
  {
    JoinWindow w;
    w.connect();
    w.open_dialog();
    w.commands();
    // The text is set directly because a Tab key press would move the selection instead of
    // entering the character. The change handler is then called by hand, since no key event
    // announces the new text.
    w.field()->set_text(QStringLiteral("Clan\tNight"));
    w.delegate->join().text_did_change(w.field());
    EXPECT_EQ(w.join_dialog().join_rows.borrow()->at(0).detail, "not a channel name");
    w.key(Qt::Key_Return);
    EXPECT_EQ(w.tab_names().size(), 1u);
    EXPECT_EQ(last_text(w.model().tabs()->at(0)),
              "Channel names cannot contain line breaks, tabs or other control characters.");
    EXPECT_TRUE(sent<ClientCommand::JoinChannel>(w.commands()).empty());
    // This window was launched without a saved list, so a value here could only have come from the
    // refused name.
    EXPECT_FALSE(w.defaults->string_for_key("openChannels"));
  }
  // The network thread is gone: the waiting tab stays and says so.
  {
    JoinWindow w;
    w.connect();
    w.open_dialog();
    // An empty sender stands for a network thread that has ended: the window can still make the
    // command but has nowhere to send it.
    w.network.commands = {};
    w.type("Lonely");
    w.key(Qt::Key_Return);
    // The tab is opened before the send is tried and is kept when that fails, so the reason can be
    // shown inside it.
    EXPECT_EQ(w.tab_names(), (std::vector<std::string>{"General", "Lonely"}));
    EXPECT_EQ(last_text(w.model().tabs()->at(1)), "The network worker is no longer available.");
  }
}

// Digits that match a known public channel join that channel and not a private one called "1033".
// The row repeats the number, but the new tab gets the channel's name, General. Only 1030 is saved
// here, so General really is closed.
TEST(JoinDialog, TypedNumberOfAClosedChannelJoinsIt) {
  JoinWindow w(with_channels("public:1030"));
  w.connect();
  w.join(pub(1030), 0);
  w.commands();
  w.open_dialog();
  w.type("1033");
  ASSERT_EQ(w.row_names(), std::vector<std::string>{"1033"});
  w.key(Qt::Key_Return);
  EXPECT_EQ(w.tab_names(), (std::vector<std::string>{"Arcade", "General"}));
  const auto joins = sent<ClientCommand::JoinChannel>(w.commands());
  ASSERT_EQ(joins.size(), 1u);
  EXPECT_EQ(joins[0].channel, pub(1033));
}

// Channels are identified by kind and value together, not by title: the private channel "Arcade"
// and public channel 1030, also titled Arcade, must never share a tab.
TEST(JoinDialog, AChannelJoinedByNameIsToldApartFromTheBattleNetChannelOfThatName) {
  JoinWindow w;
  w.connect();
  w.join(pub(1033), 0);
  w.chat(ChatEvent::ConferenceDescriptions{{1030, 1033}, true});
  // Opens the private Arcade as tab 1, because a name given to /join is not looked up among the
  // Battle.net channels.
  w.say(QStringLiteral("/join Arcade"));
  // The Battle.net channel of the same name is another channel: the
  // dialog still offers it, and joining it opens a tab of its own.
  w.open_dialog();
  w.type("Arcade");
  EXPECT_EQ(w.row_names(), (std::vector<std::string>{"Arcade", "Arcade"})) << "typed, then Battle.net";
  // Row 0 is the typed name, which has a tab already. One step down reaches the Battle.net
  // channel, so Return opens a third tab.
  w.key(Qt::Key_Down);
  w.key(Qt::Key_Return);
  EXPECT_EQ(w.model().tabs()->size(), 3u);
  std::vector<std::string> titles;
  for (auto* tab : w.tab_buttons()) titles.push_back(tab->title().toStdString());
  // The titles mark the kinds differently, so the user can tell the two Arcade tabs apart.
  EXPECT_EQ(titles, (std::vector<std::string>{"GENERAL", "+ Arcade", "# ARCADE"}));
  // The same channel is one tab: asking for it by name again only switches.
  ASSERT_TRUE(desktop_test::spin_until([&] { return w.overlays().views(OverlayKind::Join).overlay->hidden(); }));
  // Moves away from the private Arcade first, since otherwise ending on tab 1 would not show that
  // /join switched to it.
  w.select_tab(0);
  w.say(QStringLiteral("/join Arcade"));
  EXPECT_EQ(w.model().tabs()->size(), 3u);
  EXPECT_EQ(w.model().current_tab(), 1u);
}

// General is the only channel known here and it is open, and nothing is typed, so no source is
// left to fill a row.
TEST(JoinDialog, EmptyListSaysSo) {
  JoinWindow w(with_channels("public:1033"));
  w.connect();
  w.open_dialog();
  EXPECT_TRUE(w.row_names().empty());
  // The notice is a label inside the list and not a row, so it has to be searched for among the
  // subviews.
  bool said = false;
  for (auto* v : w.join_dialog().join_list->document_view()->subviews())
    if (auto* l = dynamic_cast<StaticLabel*>(v)) said = said || l->text() == "No channels match.";
  EXPECT_TRUE(said);
}

TEST(GroupEvents, NamesRenameTabsAndTheirNotices) {
  JoinWindow w(with_channels("public:1033\nclub:42"));
  w.connect();
  EXPECT_EQ(w.tab_names(), (std::vector<std::string>{"General", "Group 42"}));
  // The update still counts for membership: the group becomes one of the user's own although its
  // empty name changes no title and is not saved.
  w.chat(group(42, "", true));
  EXPECT_EQ(w.tab_names(), (std::vector<std::string>{"General", "Group 42"})) << "an empty name names nothing";
  EXPECT_FALSE(w.defaults->string_for_key("groupNames"));
  EXPECT_TRUE(w.delegate->social_model().own_groups().contains(42u));

  w.chat(group(42, "Crew", true));
  EXPECT_EQ(w.tab_names(), (std::vector<std::string>{"General", "Crew"}));
  // The waiting notice was written as a group number, so it has to be reworded when the name
  // arrives, not just the tab's title.
  EXPECT_EQ(last_text(w.model().tabs()->at(1)), "Joining Crew\u2026");
  EXPECT_EQ(w.defaults->string_for_key("groupNames"), "42\tCrew");
  // The join answer names the tab and its line by the group's name.
  w.join(club(42), 3);
  // The tab is looked up by 3, the index given in the join answer, and not by its position among
  // the tabs.
  EXPECT_EQ(last_text(*w.tab_with(3)), "Joined Crew.");
  EXPECT_EQ(w.delegate->model().channel_title(club(42)), "Crew");
}

// Listings are gathered within one session and dropped between sessions.
TEST(GroupEvents, EachSessionListsItsOwnChannelsAndGroups) {
  JoinWindow w;
  w.connect();
  // The flag tells whether a listing is complete. The first part, 1034 and 1033, is kept open by
  // false; the second adds 1027 and ends it, and the ids come out sorted as 1027, 1033, 1034.
  w.chat(ChatEvent::ConferenceDescriptions{{1034, 1033}, false});
  w.chat(ChatEvent::ConferenceDescriptions{{1027}, true});
  EXPECT_EQ(w.delegate->social_model().conference_ids(), (std::vector<std::uint32_t>{1027, 1033, 1034}));
  w.chat(group(7, "Crew", true));
  w.chat(ChatEvent::GroupSearchResults{{8}});
  // A new sign-in: the second listing starts from nothing.
  w.send(ClientEvent::Stage{ConnectionStage::Offline}, ClientEvent::Stage{ConnectionStage::SigningIn});
  EXPECT_TRUE(w.delegate->social_model().conference_ids().empty());
  EXPECT_TRUE(w.delegate->social_model().own_groups().empty());
  EXPECT_TRUE(w.delegate->social_model().group_search_results().empty());
  // 1027 belonged to the earlier session and must be missing; a merge with old data would bring it
  // back.
  w.chat(ChatEvent::ConferenceDescriptions{{1034, 1033}, true});
  EXPECT_EQ(w.delegate->social_model().conference_ids(), (std::vector<std::uint32_t>{1033, 1034}));
}

// "groupNames" is read back to name the saved tabs at launch: it keeps the
// user's own groups and the tabs' groups, not every group a search showed.
TEST(GroupEvents, OnlyOwnAndTabGroupsKeepTheirNamesSaved) {
  // The saved names start with 5, left from an earlier run and without a tab, and 7, which is not
  // yet known to be the user's own in this session.
  JoinWindow w(with_channels("public:1033", "5\tFound in an earlier run\n7\tMine"));
  w.connect();
  const std::string before = *w.defaults->string_for_key("groupNames");
  w.open_dialog();
  w.type("Found");
  w.chat(ChatEvent::GroupSearchResults{{20, 21}});
  w.chat(group(20, "Found"));
  w.chat(group(21, "Found too"));
  EXPECT_EQ(w.defaults->string_for_key("groupNames"), before) << "search results are not saved";
  // Group 7 is confirmed under the name already saved, so nothing is rewritten and even the
  // outdated entry 5 stays for now.
  w.chat(group(7, "Mine", true));
  EXPECT_EQ(w.defaults->string_for_key("groupNames"), before) << "nothing new";
  // A new own name causes a rewrite that keeps only entries still wanted: 7 and 8 are own groups,
  // while 5, 20 and 21 are neither own nor in a tab.
  w.chat(group(8, "Crew", true));
  EXPECT_EQ(w.defaults->string_for_key("groupNames"), "7\tMine\n8\tCrew") << "own groups; the earlier search gone";

  // A group found by the search and joined: its tab is saved, and so is
  // its name, though the name came before the tab.
  const auto group_row = [&]() -> std::optional<std::size_t> {
    const auto rows = w.join_dialog().join_rows.borrow();
    for (std::size_t i = 0; i < rows->size(); ++i)
      if ((*rows)[i].channel == club(20)) return i;
    return std::nullopt;
  };
  ASSERT_TRUE(desktop_test::spin_until([&] { return group_row().has_value(); }, 2000));
  const std::size_t row = *group_row();
  // The first click selects the row and the second joins it, as in any use of the list.
  w.row_buttons()[row]->send_action();
  w.row_buttons()[row]->send_action();
  EXPECT_EQ(w.tab_names(), (std::vector<std::string>{"General", "Found"}));
  // Group 20 now has a tab, so its name, known since the search, is added to the saved ones. Group
  // 21 was only shown and stays out.
  EXPECT_EQ(w.defaults->string_for_key("groupNames"), "7\tMine\n8\tCrew\n20\tFound");
}

// The limit also holds for channels the server opens unasked. Without a tab the user could neither
// see nor close such a channel, so the client has to leave it again.
TEST(GroupEvents, AJoinAnswerPastSevenTabsIsLeftAndSaid) {
  std::string lines;
  for (int n = 1027; n <= 1033; ++n) lines += "public:" + std::to_string(n) + "\n";
  JoinWindow w(with_channels(lines));
  w.connect();
  // Confirms all seven saved channels under indices 0 to 6, so none is still waiting and index 7
  // can belong only to the extra one.
  for (std::uint8_t i = 0; i < 7; ++i) w.join(pub(std::uint16_t(1027 + i)), i);
  w.commands();
  // The server puts the user in another channel nobody asked for.
  w.chat(ChatEvent::ChannelJoined{pub(1034), 1, 7});
  EXPECT_EQ(w.tab_names().size(), 7u);
  const auto leaves = sent<ClientCommand::LeaveChannel>(w.commands());
  ASSERT_EQ(leaves.size(), 1u);
  // Leaving goes by the index from the join answer, the server's handle for the channel, since no
  // tab exists to look it up from.
  EXPECT_EQ(leaves[0].index, 7);
  EXPECT_EQ(last_text(w.model().tabs()->at(w.model().current_tab())),
            "Could not open New Player. You can be in 7 channels at once. Close one to join another.");
  // The refused channel must not reach the saved list either, or the next launch would try to open
  // eight.
  EXPECT_EQ(parse_channel_key_lines(*w.defaults->string_for_key("openChannels")).size(), 7u);
}

// Cards and invitations are kept in step: when a fourth arrives, the oldest card and the
// invitation behind it go together.
TEST(Invitations, AtMostThreeCardsTheOldestLeavesWithItsInvitation) {
  JoinWindow w;
  w.connect();
  for (std::uint32_t g : {11u, 12u, 13u}) w.chat(ChatEvent::GroupInvitation{g});
  ASSERT_EQ(w.cards(), 3u);
  // Waits until each card is fully visible, because frames read during the slide would not be the
  // final ones.
  ASSERT_TRUE(desktop_test::spin_until(
      [&] {
        for (const auto& c : w.delegate->toasts().toast_cards())
          if (!c.revealed || c.view->alpha() != 1) return false;
        return true;
      },
      2000));
  const double width = w.delegate->toasts().toast_layer->bounds().width;
  std::vector<double> ys;
  for (const auto& c : w.delegate->toasts().toast_cards()) {
    ys.push_back(c.view->frame().y);
    EXPECT_EQ(c.view->frame().x, width - 436);
  }
  // Each card is 161 high with a gap of 12: 24 + 161 + 12 = 197, and 197 + 161 + 12 = 370. Across,
  // 436 is the card's width of 412 plus a margin of 24.
  EXPECT_EQ(ys, (std::vector<double>{24, 197, 370}));

  w.chat(ChatEvent::GroupInvitation{14});
  ASSERT_EQ(w.cards(), 3u);
  std::vector<std::uint32_t> groups;
  for (const auto& i : w.delegate->social_model().group_invitations()) groups.push_back(i.group_id);
  EXPECT_EQ(groups, (std::vector<std::uint32_t>{12, 13, 14}));
  std::vector<std::uint64_t> tags;
  for (const auto& c : w.delegate->toasts().toast_cards()) tags.push_back(c.tag);
  // Tags are numbered from 1 in order of arrival and are not handed out again, so losing the first
  // card leaves 2, 3 and 4 and a late click cannot hit a newer card.
  EXPECT_EQ(tags, (std::vector<std::uint64_t>{2, 3, 4}));
  // Group 12's card moves up from 197 to the free slot at 24.
  ASSERT_TRUE(
      desktop_test::spin_until([&] { return w.delegate->toasts().toast_cards().front().view->frame().y == 24; }, 2000))
      << "the others slide down";
}

// When the chat area is too short for three cards, the older ones wait beyond the right edge,
// still in the list, and return when there is room.
TEST(Invitations, CardsStayInsideAShortChatArea) {
  JoinWindow w;
  w.window()->show();
  w.connect();
  w.window()->set_content_size(kMinimumContentSize);
  ASSERT_TRUE(desktop_test::spin_until([&] { return w.content()->frame().width == kMinimumContentSize.width; }));
  app::platform::View* layer = w.delegate->toasts().toast_layer.get();
  // Card frames are in the layer's coordinates, so the chat area is converted to them before
  // comparing. It is worked out on every call because the test resizes the window.
  const auto chat_area = [&] {
    return w.chat_area().chat_scroll_view->convert_to(w.chat_area().chat_scroll_view->bounds(), layer);
  };
  // A card counts as inside only when it is fully opaque and all four edges lie within the chat
  // area; one still fading or sliding does not.
  const auto inside = [&](const toast::ToastCard& c) {
    const app::platform::Rect f = c.view->frame();
    const app::platform::Rect a = chat_area();
    return c.view->alpha() == 1 && f.x >= a.x && f.y >= a.y && f.max_x() <= a.max_x() && f.max_y() <= a.max_y();
  };
  const auto out_of_sight = [&](const toast::ToastCard& c) { return c.view->frame().x >= layer->bounds().width; };
  // Each card, in order: inside the chat area (true) or waiting out of sight.
  const auto placed = [&](std::vector<bool> want) {
    // Polls until every card is where it is wanted, so animated moves can finish. A different
    // number of cards is never a match, which also keeps the index below in range.
    return desktop_test::spin_until(
        [&] {
          const auto& cards = w.delegate->toasts().toast_cards();
          if (cards.size() != want.size()) return false;
          for (std::size_t i = 0; i < want.size(); ++i)
            if (want[i] ? !inside(cards[i]) : !out_of_sight(cards[i])) return false;
          return true;
        },
        2000);
  };
  for (std::uint32_t g : {11u, 12u, 13u}) w.chat(ChatEvent::GroupInvitation{g});
  EXPECT_TRUE(placed({false, true, true})) << "the oldest waits; the newest two fit";

  // Declining the newest makes room: the oldest comes in.
  w.commands();
  // The newest card is the last in the list. Its button is found by title because the card's other
  // subviews include labels and a second button.
  PointerButton* decline = nullptr;
  for (auto* v : w.delegate->toasts().toast_cards().back().view->subviews())
    if (auto* b = dynamic_cast<PointerButton*>(v); b && b->title() == QStringLiteral("DECLINE")) decline = b;
  ASSERT_NE(decline, nullptr);
  decline->send_action();
  EXPECT_TRUE(placed({true, true}));

  // A taller window has room for three again.
  w.chat(ChatEvent::GroupInvitation{14});
  EXPECT_TRUE(placed({false, true, true}));
  w.window()->set_content_size({1180, 780});
  EXPECT_TRUE(placed({true, true, true}));
  // Shrinking the window again must send the oldest card back out: the places follow the present
  // size, not just the arrival of cards.
  w.window()->set_content_size(kMinimumContentSize);
  EXPECT_TRUE(placed({false, true, true}));
}

// Two invitations to the same group stay separate. A name update reaches both cards, while an
// answer removes only the card it was given on.
TEST(Invitations, AnswersSendOnceAndNamesArriveInPlace) {
  JoinWindow w;
  w.connect();
  w.chat(ChatEvent::GroupInvitation{9});
  w.chat(ChatEvent::GroupInvitation{9});
  ASSERT_EQ(w.cards(), 2u);
  // Collects a card's labels in subview order, with the group's name last, which is why the checks
  // below use back().
  auto labels = [&](std::size_t card) {
    std::vector<std::string> out;
    for (auto* v : w.delegate->toasts().toast_cards().at(card).view->subviews())
      if (auto* l = dynamic_cast<StaticLabel*>(v)) out.push_back(l->text().toStdString());
    return out;
  };
  EXPECT_EQ(labels(0), (std::vector<std::string>{"Group invitation", "A player invited you to", "Group 9"}));
  // Lets the second card be revealed first, so its frame can be compared before and after the
  // rename.
  desktop_test::spin_until([&] { return w.delegate->toasts().toast_cards().at(1).revealed; }, 2000);
  const app::platform::Rect before = w.delegate->toasts().toast_cards().at(1).view->frame();

  w.chat(group(9, ""));
  EXPECT_EQ(labels(0).back(), "Group 9") << "an empty name leaves the card";
  w.chat(group(9, "Koprulu"));
  EXPECT_EQ(labels(0).back(), "Koprulu");
  EXPECT_EQ(labels(1).back(), "Koprulu");
  // The rename must not restart the card: its frame, its revealed state and its place in the layer
  // all stay as they were.
  EXPECT_EQ(w.delegate->toasts().toast_cards().at(1).view->frame(), before);
  EXPECT_TRUE(w.delegate->toasts().toast_cards().at(1).revealed);
  EXPECT_EQ(w.delegate->toasts().toast_cards().at(1).view->superview(), w.delegate->toasts().toast_layer.get());

  // Accept the second: one command, its card gone, the first stays.
  w.commands();
  PointerButton* accept = nullptr;
  for (auto* v : w.delegate->toasts().toast_cards().at(1).view->subviews())
    if (auto* b = dynamic_cast<PointerButton*>(v); b && b->title() == QStringLiteral("ACCEPT")) accept = b;
  ASSERT_NE(accept, nullptr);
  EXPECT_EQ(accept->title(), "ACCEPT");
  accept->send_action();
  auto answers = sent<ClientCommand::AnswerGroupInvitation>(w.commands());
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].group_id, 9u);
  EXPECT_TRUE(answers[0].accept);
  ASSERT_EQ(w.cards(), 1u);
  // Both invitations carry group 9, so one remaining shows that removal went by the card's tag and
  // not by the group id.
  EXPECT_EQ(w.delegate->social_model().group_invitations().size(), 1u);
  // The accepted tag (2) again, one nobody has, or a negative one: nothing.
  for (int tag : {2, 99, -1}) {
    // The handlers learn which card is meant from the sender's tag, so a bare view with a tag is
    // enough to act as a button of a card that is gone.
    app::platform::View stale;
    stale.set_tag(tag);
    w.delegate->toasts().accept_invitation(&stale);
    w.delegate->toasts().decline_invitation(&stale);
  }
  EXPECT_TRUE(w.commands().empty());
  EXPECT_EQ(w.cards(), 1u);

  // A connection state takes the window: the cards and invitations go.
  w.delegate->dismiss_transient_ui();
  EXPECT_EQ(w.cards(), 0u);
  EXPECT_TRUE(w.delegate->social_model().group_invitations().empty());
}

// A name that arrives while the card slides and fades in, with the real
// animations: the renamed card still ends whole and in its slot.
TEST(Invitations, ANameArrivingDuringTheSlideInStillEndsInPlace) {
  JoinWindow w;
  w.connect();
  // Animations are instant in the other tests. They are real here so that the name can arrive
  // halfway through the slide.
  app::platform::set_instant_animations(false);
  // The destructor puts instant animations back even when an ASSERT leaves the test early;
  // otherwise the tests that follow would run with real ones.
  struct Instant {
    ~Instant() { app::platform::set_instant_animations(true); }
  } restore;
  w.chat(ChatEvent::GroupInvitation{9});
  // The reveal has begun: the card is still invisible and beside its slot.
  ASSERT_TRUE(desktop_test::spin_until([&] { return w.delegate->toasts().toast_cards().at(0).revealed; }, 2000));
  w.chat(group(9, "Koprulu"));
  const double width = w.delegate->toasts().toast_layer->bounds().width;
  // The first card's slot: 24 from the top, and 412 wide with 24 left over at the right edge.
  const app::platform::Rect slot{width - 436, 24, 412, 161};
  // Looks the card up on every poll, so the check follows the view the list holds now, even if the
  // rename swapped it.
  const auto card = [&] { return w.delegate->toasts().toast_cards().at(0).view; };
  EXPECT_TRUE(desktop_test::spin_until([&] { return card()->alpha() == 1 && card()->frame() == slot; }, 3000))
      << "alpha " << card()->alpha() << ", x " << card()->frame().x;
  bool named = false;
  for (auto* v : card()->subviews())
    if (auto* l = dynamic_cast<StaticLabel*>(v)) named = named || l->text() == "Koprulu";
  EXPECT_TRUE(named);
}

// Signs out with a channel joined and group data loaded, to show that the session's data goes at
// once while the final title waits for the network thread.
TEST(AccountMenu, ShowsTheOwnMemberAndSignsOutWhenTheSavedSignInIsGone) {
  JoinWindow w;
  w.connect();
  // Another member shares the channel, so the menu has to pick out the user's own entry, "Me", and
  // not just any member.
  chat::ChatUser ann = member(2, "Ann#22");
  w.join(pub(1033), 0, {ann}, 1);
  w.delegate->account_menu().toggle();
  EXPECT_EQ(w.account_menu().account_menu_name->text().toStdString(), "Me");
  EXPECT_EQ(w.account_menu().account_menu_detail->text().toStdString(), "Presence unknown  \u00B7  General");
  EXPECT_TRUE(w.account_menu().account_menu_sign_out_button->is_enabled());

  // Loads an own group, its name and a channel listing, so the empty checks after signing out have
  // something to clear.
  w.chat(group(7, "Crew", true));
  w.chat(ChatEvent::ConferenceDescriptions{{1034}, true});
  w.commands();
  w.account_menu().account_menu_sign_out_button->send_action();
  EXPECT_EQ(sent<ClientCommand::SignOut>(w.commands()).size(), 1u);
  EXPECT_EQ(w.overlay_title(), "SIGNING OUT");
  EXPECT_TRUE(w.delegate->social_model().own_groups().empty());
  EXPECT_TRUE(w.delegate->social_model().conference_ids().empty());
  EXPECT_TRUE(w.delegate->social_model().group_names().empty());
  // The offline stage is the answer that turns "SIGNING OUT" into "SIGNED OUT" and disables the
  // button, as no session is left to end.
  w.send(ClientEvent::Stage{ConnectionStage::Offline});
  EXPECT_EQ(w.overlay_title(), "SIGNED OUT");
  EXPECT_EQ(w.overlay_detail(), "Sign in again whenever you're ready.");
  EXPECT_EQ(w.account_menu().account_menu_detail->text().toStdString(), "Offline");
  EXPECT_FALSE(w.account_menu().account_menu_sign_out_button->is_enabled());
}

TEST(AccountMenu, ASignOutIsDecidedByItsOwnAnswerNotByWhateverComesFirst) {
  // What the network thread may send after SIGN OUT: a session's failure
  // (the session ended on its own before the thread took the sign-out),
  // the sign-out's own failure (the saved sign-in stays), stage 0.
  enum class Answer { Dropped, Kept, Offline };
  // Both failures arrive as the same event type and differ only in their contents: Dropped carries
  // just a message, while Kept also gives an authentication kind and two flags.
  const auto event = [](Answer a) -> ClientEvent {
    if (a == Answer::Dropped) return ClientEvent::Failure{"transport error: connection reset by peer"};
    if (a == Answer::Kept)
      return ClientEvent::Failure{"permission denied", error::ErrorKind::Authentication, false, true};
    return ClientEvent::Stage{ConnectionStage::Offline};
  };
  // A fixed beginning followed by the message from the Kept failure; the overlay and the chat line
  // must show the same text.
  const std::string kept_line = "Sign-out could not remove the saved sign-in: permission denied";
  struct Case {
    const char* what;
    std::vector<Answer> answers;
    std::string title;
  };
  // In the second case the first Offline belongs to the session that dropped and only the second
  // one answers the sign-out. Settling on the first would give the right title too early, and in
  // the third case the wrong one.
  const Case cases[] = {
      {"the saved sign-in stays", {Answer::Kept, Answer::Offline}, "COULDN\u2019T SIGN OUT"},
      {"the session ends on its own first; the sign-out follows",
       {Answer::Dropped, Answer::Offline, Answer::Offline},
       "SIGNED OUT"},
      {"the session ends on its own first, and the saved sign-in stays",
       {Answer::Dropped, Answer::Offline, Answer::Kept, Answer::Offline},
       "COULDN\u2019T SIGN OUT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new window for each case, so an outcome cannot carry over into the next.
    JoinWindow w;
    w.connect();
    w.join(pub(1033), 0);
    w.account_menu().account_menu_sign_out_button->send_action();
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      w.send(event(c.answers[i]));
      // Until the sign-out's own answer, it is under way.
      if (c.answers[i] != Answer::Kept && i + 1 < c.answers.size()) {
        EXPECT_EQ(w.overlay_title(), "SIGNING OUT") << "after answer " << i;
      }
    }
    EXPECT_EQ(w.overlay_title(), c.title);
    // The remaining checks concern a sign-out that failed, where the user is told why and offered
    // a new connection.
    if (c.title == "SIGNED OUT") continue;
    EXPECT_EQ(w.overlay_detail(), kept_line);
    EXPECT_EQ(last_text(w.model().tabs()->at(0)), kept_line);
    EXPECT_EQ(w.connection().connection_button->title().toStdString(), "RECONNECT");
  }
}

// With no thread to answer, the outcome must be settled inside the click itself: no event is sent
// here, and a window that waited for one would stay on "SIGNING OUT".
TEST(AccountMenu, SignOutWithoutANetworkThreadSaysTheSavedSignInStayed) {
  JoinWindow w;
  w.connect();
  w.network.commands = {};
  w.account_menu().account_menu_sign_out_button->send_action();
  const std::string line = "Sign-out could not remove the saved sign-in: the network worker is no longer available";
  EXPECT_EQ(w.overlay_title(), "COULDN’T SIGN OUT");
  EXPECT_EQ(w.overlay_detail(), line);
  EXPECT_EQ(last_text(w.model().tabs()->at(0)), line);
  EXPECT_EQ(w.connection().connection_button->title().toStdString(), "RECONNECT");
}

}  // namespace
