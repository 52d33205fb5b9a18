// The chat window driven by the network thread's events: joins and their
// failures, tabs with their unread marks and closing, the header and the
// composer.
#include <gtest/gtest.h>

#include <chrono>

#include "app/desktop/shell/construction.hpp"
#include "app/platform/plain_text.hpp"
#include "chat_window.hpp"

namespace {

using namespace app::desktop;
using namespace chat_samples;
using namespace chat_window_test;

using Clock = std::chrono::steady_clock;

// Stored channels for the next launch.
desktop_test::LaunchOptions with_channels(std::string lines) {
  desktop_test::LaunchOptions o;
  o.stored = [lines](Defaults& d) { d.set_string("openChannels", lines); };
  return o;
}

TEST(ChatWindow, JoinedChannelTakesItsTabAndTheComposerWakesUp) {
  ChatWindow w;
  EXPECT_FALSE(w.chat_area().composer->is_enabled());
  w.connect();
  EXPECT_TRUE(w.join_button()->is_enabled()) << "\"+\" is enabled once connected";
  w.chat(ChatEvent::ChannelJoined{pub(1033), 1, 0});
  ASSERT_NE(w.tab_with(0), nullptr);
  EXPECT_EQ(w.tab_names(), std::vector<std::string>{"General"});
  EXPECT_EQ(last_text(*w.tab_with(0)), "Joined General.");
  EXPECT_EQ(w.tab_with(0)->transcript.size(), 2u) << "after the welcome line";
  EXPECT_FALSE(w.chat_area().composer->is_enabled()) << "members still loading";
  EXPECT_EQ(w.roster().roster_count->text().toStdString(), "0 loading");

  w.chat(ChatEvent::Roster{{member(1, "Me#1"), member(2, "Ann#22")}, true, 0});
  ASSERT_TRUE(desktop_test::spin_until([&] { return w.tab_with(0)->roster_complete; }, 2000));
  EXPECT_EQ(w.roster().roster_count->text().toStdString(), "2 online");
  EXPECT_TRUE(w.chat_area().composer->is_enabled());
  EXPECT_EQ(w.tab_buttons().size(), 1u);
  EXPECT_EQ(w.bar_buttons(QStringLiteral("\u00D7")).size(), 1u) << "a joined tab can be closed";
}

TEST(ChatWindow, ComposerSendsAndTheEchoIsTheOneLine) {
  ChatWindow w;
  w.connect();
  w.join(pub(1033), 3);
  w.commands();
  const std::size_t lines = w.tab_with(3)->transcript.size();

  w.say(QStringLiteral("   hello there  "));
  auto sent = w.commands();
  ASSERT_EQ(sent.size(), 1u);
  const auto* m = sent[0].as<ClientCommand::SendMessage>();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->text, "hello there");
  EXPECT_EQ(m->index, 3);
  EXPECT_TRUE(w.chat_area().composer->text().isEmpty());
  EXPECT_EQ(w.tab_with(3)->transcript.size(), lines) << "no line of the window's own";

  w.message(3, member(1, "Me#1"), "hello there");
  EXPECT_EQ(w.tab_with(3)->transcript.size(), lines + 1);
  EXPECT_NE(w.transcript_text().find("Me:  hello there"), std::string::npos);

  // White space alone, or a gone network thread: nothing sent, text kept.
  w.say(QStringLiteral("   "));
  EXPECT_TRUE(w.commands().empty());
  EXPECT_EQ(w.chat_area().composer->text(), QStringLiteral("   "));
  w.network.commands = {};
  w.say(QStringLiteral("still here"));
  EXPECT_EQ(w.chat_area().composer->text(), QStringLiteral("still here"));
}

TEST(ChatWindow, BackgroundTabShowsUnreadUntilSelected) {
  ChatWindow w(with_channels("public:1033\npublic:1030"));
  w.connect();
  w.join(pub(1033), 0);
  w.join(pub(1030), 1);
  ASSERT_EQ(w.tab_names(), (std::vector<std::string>{"General", "Arcade"}));

  // Member lines and notices do not mark a tab; chat lines do.
  w.chat(ChatEvent::MemberJoined{member(5, "Bo#5"), 1});
  EXPECT_FALSE(w.tab_with(1)->unread);
  w.message(1, member(5, "Bo#5"), "anyone?");
  EXPECT_TRUE(w.tab_with(1)->unread);
  EXPECT_EQ(w.tab_buttons()[1]->title().toStdString(), "ARCADE  \u2022");
  EXPECT_EQ(w.tab_buttons()[1]->content_tint(), (app::platform::Color{0.42, 0.76, 0.95, 1.0}));

  w.select_tab(1);
  EXPECT_EQ(w.model().current_tab(), 1u);
  EXPECT_FALSE(w.tab_with(1)->unread);
  EXPECT_EQ(w.tab_buttons()[1]->title().toStdString(), "ARCADE");
  EXPECT_NE(w.transcript_text().find("Bo:  anyone?"), std::string::npos);
  EXPECT_EQ(w.roster().roster_heading->text().toStdString(), "Arcade");
}

// The tab the user reads has nothing unread: a neighbour that becomes
// current because the current tab closed, or because the waiting tab of a
// failed join went, shows no mark.
TEST(ChatWindow, ATabThatBecomesCurrentIsRead) {
  {
    ChatWindow w(with_channels("public:1033\npublic:1030"));
    w.connect();
    w.join(pub(1033), 0);
    w.join(pub(1030), 1);
    w.select_tab(1);
    w.message(0, member(5, "Bo#5"), "in General");
    ASSERT_TRUE(w.tab_with(0)->unread);
    w.close_tab(1);
    ASSERT_EQ(w.tab_names(), std::vector<std::string>{"General"});
    EXPECT_FALSE(w.tab_with(0)->unread) << "closed the current tab";
    EXPECT_EQ(w.tab_buttons().at(0)->title().toStdString(), "GENERAL");
  }
  {
    ChatWindow w(with_channels("public:1033"));
    w.connect();
    w.join(pub(1033), 0);
    w.say(QStringLiteral("/join 1030"));
    ASSERT_EQ(w.tab_names().size(), 2u);
    ASSERT_EQ(w.model().current_tab(), 1u) << "the waiting tab is current";
    w.message(0, member(5, "Bo#5"), "in General");
    ASSERT_TRUE(w.tab_with(0)->unread);
    w.chat(ChatEvent::JoinFailed{pub(1030), 305});
    ASSERT_EQ(w.tab_names(), std::vector<std::string>{"General"});
    EXPECT_FALSE(w.tab_with(0)->unread) << "the waiting tab went";
    EXPECT_EQ(w.tab_buttons().at(0)->title().toStdString(), "GENERAL");
  }
}

TEST(ChatWindow, ClosingATabLeavesItsChannelFirst) {
  ChatWindow w(with_channels("public:1033\npublic:1030\npublic:1034"));
  w.connect();
  w.join(pub(1033), 0);
  w.join(pub(1030), 1);
  w.join(pub(1034), 2);
  w.select_tab(2);
  w.commands();

  // The first of three while the third is current: the same channel stays
  // current, now at index 1.
  w.close_tab(0);
  const auto sent = w.commands();
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_NE(sent[0].as<ClientCommand::LeaveChannel>(), nullptr);
  EXPECT_EQ(sent[0].as<ClientCommand::LeaveChannel>()->index, 0);
  EXPECT_EQ(w.tab_names(), (std::vector<std::string>{"Arcade", "New Player"}));
  EXPECT_EQ(w.model().current_tab(), 1u);
  EXPECT_EQ(w.defaults->string_for_key("openChannels"), "public:1030\npublic:1034");

  // With the network thread gone the leave cannot be sent: the tab stays.
  w.network.commands = {};
  w.close_tab(1);
  EXPECT_EQ(w.tab_names().size(), 2u);
  EXPECT_EQ(w.defaults->string_for_key("openChannels"), "public:1030\npublic:1034");
}

TEST(ChatWindow, ClosingTheLastTabLeavesNoChannel) {
  ChatWindow w;
  w.connect();
  w.join(pub(1033), 0);
  w.close_tab(0);
  EXPECT_TRUE(w.tab_names().empty());
  EXPECT_EQ(w.roster().roster_heading->text().toStdString(), "No channel");
  EXPECT_EQ(w.roster().roster_count->text().toStdString(), "0 online");
  EXPECT_TRUE(w.chat_area().composer->is_enabled());
  EXPECT_EQ(w.defaults->string_for_key("openChannels"), "");
  // Return with no tab sends nothing.
  w.commands();
  w.say(QStringLiteral("hi"));
  EXPECT_TRUE(w.commands().empty());
}

TEST(ChatWindow, RefusedJoinRemovesTheWaitingTab) {
  ChatWindow w(with_channels("public:1030\npublic:1033"));
  w.connect();
  w.join(pub(1030), 0);
  w.chat(ChatEvent::JoinFailed{pub(1033), 305});
  EXPECT_EQ(w.tab_names(), std::vector<std::string>{"Arcade"});
  EXPECT_EQ(last_text(*w.tab_with(0)), "General no longer exists.");
  EXPECT_EQ(w.defaults->string_for_key("openChannels"), "public:1030");
  EXPECT_NE(w.transcript_text().find("!  General no longer exists."), std::string::npos);
}

TEST(ChatWindow, RefusalWithoutChannelKeepsTheComposer) {
  // A refusal the window cannot place says nothing about the channel on
  // screen: its composer stays usable.
  ChatWindow w;
  w.connect();
  w.join(pub(1033), 0);
  ASSERT_TRUE(w.chat_area().composer->is_enabled());
  w.chat(ChatEvent::JoinFailed{std::nullopt, 12});
  EXPECT_EQ(last_text(*w.tab_with(0)), "Could not join that channel (Battle.net reason 12).");
  EXPECT_TRUE(w.tab_with(0)->roster_complete);
  EXPECT_TRUE(w.chat_area().composer->is_enabled());
  EXPECT_EQ(w.roster().roster_count->text().toStdString(), "1 online");
}

TEST(ChatWindow, RestoredTabsNeverAnsweredAreGivenUp) {
  ChatWindow w(with_channels("public:1033\nprivate:Quiet Room"));
  w.connect();
  w.join(pub(1033), 0);
  // The session came up; the restored private channel's answer is awaited
  // like any join's.
  {
    auto& pending = w.model().edit_pending_joins();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].channel, priv("Quiet Room"));
    pending[0].requested_at -= std::chrono::seconds(15);
  }
  w.send();
  EXPECT_EQ(w.tab_names(), std::vector<std::string>{"General"});
  EXPECT_EQ(last_text(*w.tab_with(0)), "Could not join Quiet Room.");
}

// Once the window has said it could not join, the session's late answer
// tells the user nothing more: a late confirmation opens no tab (the
// channel is left again), a late refusal adds no second line. Asked for
// again, the channel opens as usual.
TEST(ChatWindow, ALateAnswerAfterCouldNotJoinChangesNothing) {
  ChatWindow w(with_channels("public:1033\nprivate:Golf\nprivate:Polo"));
  w.connect();
  w.join(pub(1033), 0);
  for (auto& pending : w.model().edit_pending_joins()) pending.requested_at -= std::chrono::seconds(15);
  w.send();
  ASSERT_EQ(w.tab_names(), std::vector<std::string>{"General"});
  const std::size_t lines = w.tab_with(0)->transcript.size();
  EXPECT_EQ(last_text(*w.tab_with(0)), "Could not join Polo.");
  (void)w.commands();

  w.chat(ChatEvent::ChannelJoined{priv("Golf"), 1, 2});
  w.chat(ChatEvent::JoinFailed{priv("Polo"), 12});
  EXPECT_EQ(w.tab_names(), std::vector<std::string>{"General"}) << "no GOLF tab after \"Could not join Golf.\"";
  EXPECT_EQ(w.tab_with(0)->transcript.size(), lines) << "nothing more is said";
  EXPECT_TRUE(w.tab_with(0)->roster_complete) << "the current tab still takes messages";
  bool left = false;
  for (const auto& c : w.commands())
    if (const auto* leave = c.as<ClientCommand::LeaveChannel>()) left = leave->index == 2;
  EXPECT_TRUE(left) << "the channel the server joined late is left again";

  w.delegate->join().join_typed_channel("Golf");
  w.join(priv("Golf"), 3);
  EXPECT_EQ(w.tab_names(), (std::vector<std::string>{"General", "Golf"}));
}

TEST(ChatWindow, ReKeyedTabSettlesItsOwnJoin) {
  ChatWindow w(with_channels("private:Clan Night"));
  w.connect();
  ASSERT_EQ(w.model().pending_joins().size(), 1u);
  // The server answers the join under the name it keeps for the channel.
  w.join(priv("clan night"), 4);
  EXPECT_EQ(w.tab_names(), std::vector<std::string>{"clan night"});
  EXPECT_TRUE(w.model().pending_joins().empty());
  // Fifteen seconds on, nothing expires for the join that worked.
  w.send();
  EXPECT_EQ(w.tab_names(), std::vector<std::string>{"clan night"});
}

TEST(ChatWindow, NewSignInDropsTheLastSessionsJoins) {
  ChatWindow w(with_channels("public:1033\npublic:1030"));
  w.connect();
  w.join(pub(1033), 0);
  // A join asked for in the last session, 20 seconds ago, still unanswered
  // when a sign-in from scratch restores the saved tabs.
  w.model().edit_pending_joins().push_back({pub(1030), Clock::now() - std::chrono::seconds(20)});
  w.send(ClientEvent::Stage{ConnectionStage::Offline}, ClientEvent::Stage{ConnectionStage::SigningIn});
  EXPECT_TRUE(w.model().pending_joins().empty());
  EXPECT_EQ(w.tab_names(), (std::vector<std::string>{"General", "Arcade"}));
  EXPECT_EQ(w.defaults->string_for_key("openChannels"), "public:1033\npublic:1030");
}

TEST(ChatWindow, NetworkTextIsNeverMarkup) {
  ChatWindow w;
  w.connect();
  w.chat(ChatEvent::ChannelJoined{priv("A&B <i>x</i>"), 1, 0});
  w.join(priv("A&B <i>x</i>"), 0);
  w.message(0, member(9, "<b>Eve</b>#9"), "<b>x</b> &amp; <img src=\"file:///etc/passwd\">");
  w.chat(ChatEvent::MemberJoined{member(10, "&Zed"), 0});
  w.send(ClientEvent::Notice{"<font color=red>whisper</font> failed"});
  const std::string text = w.transcript_text();
  EXPECT_NE(text.find("<b>Eve</b>:  <b>x</b> &amp; <img src=\"file:///etc/passwd\">"), std::string::npos) << text;
  EXPECT_NE(text.find("&Zed joined the channel."), std::string::npos);
  EXPECT_NE(text.find("!  <font color=red>whisper</font> failed"), std::string::npos);
  EXPECT_EQ(app::platform::without_isolates(w.tab_buttons()[0]->shown_title()).toStdString(), "A&B <I>X</I>");
  EXPECT_EQ(w.roster().roster_heading->text().toStdString(), "A&B <i>x</i>");
}

TEST(ChatWindow, JoinButtonStaysLeftOfTheAccountCorner) {
  ChatWindow w(with_channels("public:1\npublic:2\npublic:3\npublic:4\npublic:5\npublic:6\npublic:7"));
  auto check = [&](double width) {
    const app::platform::Rect plus = w.join_button()->frame();
    const app::platform::Rect corner = w.delegate->account_menu().account_button->superview()->frame();
    EXPECT_LE(plus.x + plus.width, corner.x + 1e-9) << width;
    EXPECT_DOUBLE_EQ(w.chat_area().tab_bar->frame().width, width);
  };
  check(1180);
  w.window()->set_content_size(kMinimumContentSize);
  ASSERT_TRUE(desktop_test::spin_until([&] { return w.content()->frame().width == kMinimumContentSize.width; }));
  check(kMinimumContentSize.width);
}

TEST(ChatWindow, RepeatedJoinAnswerOnlyAddsItsLine) {
  ChatWindow w;
  w.connect();
  w.join(pub(1033), 0);
  w.join(pub(1030), 1);
  w.commands();
  // The server confirms General again: no second tab waits for ever, and
  // closing the one tab leaves its slot once.
  w.chat(ChatEvent::ChannelJoined{pub(1033), 1, 0});
  EXPECT_EQ(w.tab_names(), (std::vector<std::string>{"General", "Arcade"}));
  EXPECT_EQ(last_text(*w.tab_with(0)), "Joined General.");
  int joined_lines = 0;
  for (const auto& e : w.tab_with(0)->transcript)
    if (const auto* n = e.body.as<TranscriptBody::Notice>(); n && n->text == "Joined General.") ++joined_lines;
  EXPECT_EQ(joined_lines, 2);
  w.close_tab(0);
  const auto leaves = w.commands();
  ASSERT_EQ(leaves.size(), 1u);
  ASSERT_NE(leaves[0].as<ClientCommand::LeaveChannel>(), nullptr);
  EXPECT_EQ(leaves[0].as<ClientCommand::LeaveChannel>()->index, 0);
  EXPECT_EQ(w.tab_names(), std::vector<std::string>{"Arcade"});
}

TEST(ChatWindow, SlashJoinInTheComposerIsTheTypedChannelRow) {
  ChatWindow w;
  w.connect();
  w.join(pub(1033), 0);
  w.close_tab(0);
  ASSERT_TRUE(w.tab_names().empty());
  EXPECT_EQ(w.chat_area().composer->placeholder().string(), "Use /join <channel> to join a channel");
  w.commands();

  // A name opens a waiting tab for the private channel and asks for it.
  w.say(QStringLiteral("  /join  Quiet Room "));
  EXPECT_EQ(w.tab_names(), std::vector<std::string>{"Quiet Room"});
  EXPECT_TRUE(w.chat_area().composer->text().isEmpty());
  auto sent = w.commands();
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_NE(sent[0].as<ClientCommand::JoinChannel>(), nullptr);
  EXPECT_EQ(sent[0].as<ClientCommand::JoinChannel>()->channel, priv("Quiet Room"));
  ASSERT_EQ(w.model().pending_joins().size(), 1u);
  w.join(priv("Quiet Room"), 2);

  // A number names a public channel; the same command for an open channel
  // only switches to its tab; the command word goes in any case.
  w.say(QStringLiteral("/JOIN 1033"));
  EXPECT_EQ(w.tab_names(), (std::vector<std::string>{"Quiet Room", "General"}));
  ASSERT_NE(w.commands().at(0).as<ClientCommand::JoinChannel>(), nullptr);
  w.join(pub(1033), 0);
  w.select_tab(0);
  w.say(QStringLiteral("/join 1033"));
  EXPECT_EQ(w.model().current_tab(), 1u);
  EXPECT_TRUE(w.commands().empty());

  // The refusals of the typed row, and a command naming nothing: the text
  // stays; anything else is a message to the current channel.
  w.select_tab(1);
  for (const char* kept : {"/join", "/join   ", "/join a	b"}) {
    w.say(QString::fromUtf8(kept));
    EXPECT_EQ(w.chat_area().composer->text(), QString::fromUtf8(kept));
    EXPECT_TRUE(w.commands().empty()) << kept;
  }
  EXPECT_EQ(last_text(*w.tab_with(0)), "Channel names cannot contain line breaks, tabs or other control characters.");
  w.say(QStringLiteral("/joined the fun"));
  sent = w.commands();
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_NE(sent[0].as<ClientCommand::SendMessage>(), nullptr);
  EXPECT_EQ(sent[0].as<ClientCommand::SendMessage>()->text, "/joined the fun");
}

TEST(ChatWindow, SlashJoinPastSevenTabsSaysTheLimit) {
  ChatWindow w(with_channels("public:1\npublic:2\npublic:3\npublic:4\npublic:5\npublic:6\npublic:7"));
  w.connect();
  for (std::uint8_t i = 0; i < 7; ++i) w.join(pub(std::uint16_t(i + 1)), i);
  w.commands();
  w.say(QStringLiteral("/join Quiet Room"));
  EXPECT_EQ(w.tab_names().size(), 7u);
  EXPECT_TRUE(w.commands().empty());
  EXPECT_EQ(last_text(*w.tab_with(0)), "You can be in 7 channels at once. Close one to join another.");
  EXPECT_EQ(w.chat_area().composer->text(), "/join Quiet Room");
}

TEST(ChatWindow, ComposerStaysOffWhileAPanelShows) {
  ChatWindow w;
  w.connect();
  w.join(pub(1033), 0);
  ASSERT_TRUE(w.chat_area().composer->is_enabled());
  w.delegate->settings().request_settings();
  ASSERT_TRUE(w.open(OverlayKind::Settings));
  EXPECT_FALSE(w.chat_area().composer->is_enabled());
  // A member list and a join answer refresh the header behind the panel.
  w.chat(ChatEvent::Roster{{member(1, "Me#1"), member(2, "Ann#22")}, true, 0});
  ASSERT_TRUE(desktop_test::spin_until([&] { return w.tab_with(0)->members.size() == 2; }, 2000));
  w.chat(ChatEvent::ChannelJoined{pub(1030), 1, 1});
  EXPECT_FALSE(w.chat_area().composer->is_enabled());
  w.delegate->settings().close_settings();
  ASSERT_TRUE(desktop_test::spin_until([&] { return !w.open(OverlayKind::Settings); }, 2000));
  EXPECT_TRUE(w.chat_area().composer->is_enabled());
}

}  // namespace
