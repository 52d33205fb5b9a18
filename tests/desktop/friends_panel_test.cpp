/*
 * Drives the friends panel and its conversation view as a user and the network would. Tests feed
 * friends, whispers and events into the Social fixture, perform actions on its delegate, then read
 * the labels, frames and model, and the commands queued for sending. items() gives the list from
 * top to bottom: the Whispers header and its rows, then the Friends header with its Online and
 * Offline groups, and the tests index into that order. A change rebuilds the list, so items() is
 * called again after one. Where something slides, folds or closes, settle() lets it finish before
 * it is measured.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include "app/desktop/model/chat_window_model.hpp"
#include "friends_fixture.hpp"

namespace {

using namespace app::desktop;
using namespace friends_test;
using app::connection::ClientCommand;
using app::platform::View;
using chat::WhisperTarget;

TEST(FriendsPanel, OpensOnItsListWithGroupsAndFollowsTheFriends) {
  Social w;
  // The number is the friend's presence. By the texts checked in these tests 0 reads Available, 1
  // Away, 3 In Game, 4 Offline and 5 Presence unknown. Ann and Cy make the two online; a friend of
  // unknown presence is grouped with the offline ones.
  w.set_friends({pal("Ann#1234", 0), pal("Bob#1", 4), pal("Cy#2", 1), pal("Dee#3", 5)});
  EXPECT_EQ(w.social().friends_online_badge->text(), "2") << "the badge follows at once";
  // The last argument says whether the line is our own. An incoming one counts as unread here,
  // because no conversation is open.
  w.whisper("Ann#1234", "hi there", false);
  w.delegate->perform(Action::toggleFriends, nullptr);
  ASSERT_TRUE(w.open(OverlayKind::Friends));
  EXPECT_EQ(w.social().friends_track->frame().x, 0);
  EXPECT_EQ(w.social().friends_count->text(), "2 online");

  // Whispers header, Ann's whisper row, Friends header counting the three
  // others, Online with Cy, Offline with Bob and Dee.
  const auto items = w.items();
  ASSERT_EQ(items.size(), 8u);
  EXPECT_TRUE(has_text(items[0], "Whispers") && has_text(items[0], "(1)"));
  EXPECT_TRUE(has_text(items[1], "Ann") && has_text(items[1], "hi there") && has_text(items[1], "1"));
  // Ann already has a whisper row and is not listed a second time, so the header counts 3 of the 4
  // friends. The badge and "2 online" still include her.
  EXPECT_TRUE(has_text(items[2], "Friends") && has_text(items[2], "(3)"));
  EXPECT_TRUE(has_text(items[3], "Online"));
  EXPECT_TRUE(has_text(items[4], "Cy") && has_text(items[4], "Away"));
  EXPECT_TRUE(has_text(items[5], "Offline"));
  EXPECT_TRUE(has_text(items[6], "Bob") && has_text(items[6], "Offline"));
  EXPECT_TRUE(has_text(items[7], "Dee") && has_text(items[7], "Presence unknown"));
  EXPECT_EQ(items[4]->alpha(), 1);
  EXPECT_EQ(items[6]->alpha(), 0.46);
  // Stacked from 4 points below the top of the list.
  const View* document = w.social().friends_list->document_view();
  // y grows upward: the first item has the largest y, and a gap is the upper item's y less the
  // lower item's max_y. A row follows its header after 8 points, the next section after 16.
  EXPECT_EQ(items[0]->frame().max_y(), document->frame().height - 4);
  EXPECT_EQ(items[0]->frame().y - items[1]->frame().max_y(), 8);
  EXPECT_EQ(items[1]->frame().y - items[2]->frame().max_y(), 16);

  // A changed list redraws the open panel; the badge stops at 99.
  std::vector<chat::ChatFriend> many;
  for (int i = 0; i < 120; ++i) many.push_back(pal("P" + std::to_string(i) + "#1", 0));
  w.set_friends(many);
  EXPECT_EQ(w.social().friends_online_badge->text(), "99");
  EXPECT_EQ(w.social().friends_count->text(), "120 online");
  // The Whispers header and Ann's row stay, although she is no longer in the friend list. Then
  // come the Friends header, the Online header and 120 rows; with nobody offline there is no
  // Offline header.
  EXPECT_EQ(w.items().size(), 2u + 1 + 1 + 120);

  w.delegate->perform(Action::toggleFriends, nullptr);
  desktop_test::settle();
  EXPECT_FALSE(w.open(OverlayKind::Friends)) << "the friends button closes it again";
}

TEST(FriendsPanel, AnUnchangedListRedrawsNothingAndASignInForgetsIt) {
  Social w;
  w.set_friends({pal("Ann#1", 0)});
  w.delegate->perform(Action::toggleFriends, nullptr);
  // The QPointer turns null when the view is deleted, which tells a kept header from a rebuilt
  // one. Comparing addresses alone would not do, since a new view may be given the old one's
  // address.
  QPointer<View> header = w.items().at(0);
  w.set_friends({pal("Ann#1", 0)});
  desktop_test::settle();
  EXPECT_TRUE(header && w.items().at(0) == header.data()) << "a presence echo keeps the list as it is";
  w.set_friends({pal("Ann#1", 4)});
  desktop_test::settle();
  EXPECT_TRUE(!header || w.items().at(0) != header.data()) << "a change rebuilds it";
  EXPECT_EQ(w.social().friends_online_badge->text(), "0");

  w.set_friends({pal("Ann#1", 0), pal("Bob#2", 2)});
  ASSERT_EQ(w.social().friends_online_badge->text(), "2");
  // The event is only queued here; the window handles it later in its event loop, so the test has
  // to spin until the model has changed before it looks at the badge.
  ASSERT_TRUE(w.network.events.send(app::connection::ClientEvent::Stage{app::connection::ConnectionStage::SigningIn}));
  ASSERT_TRUE(desktop_test::spin_until([&] { return w.delegate->social_model().friends().empty(); }, 2000));
  EXPECT_EQ(w.social().friends_online_badge->text(), "0") << "a new sign-in starts with no friends";
  EXPECT_TRUE(find_label(w.social().friends_list->document_view(), "No Battle.net friends found."));
}

TEST(FriendsPanel, SigningOutForgetsTheFriendsAndTheWhispers) {
  Social w;
  w.set_friends({pal("Ann#1", 0), pal("Bob#2", 2)});
  w.whisper("Ann", "see you at eight", false);
  ASSERT_FALSE(w.delegate->social_model().conversations().empty());
  ASSERT_EQ(w.social().friends_online_badge->text(), "2");
  // Whoever signs in next must not read this account's whispers.
  w.delegate->perform(Action::signOut, nullptr);
  // Read straight after the action, without spinning the event loop: the model and the badge must
  // be cleared by the time perform returns.
  EXPECT_TRUE(w.delegate->social_model().friends().empty());
  EXPECT_TRUE(w.delegate->social_model().conversations().empty());
  EXPECT_TRUE(w.delegate->social_model().unread_whispers().empty());
  EXPECT_EQ(w.social().friends_online_badge->text(), "0");
  w.delegate->perform(Action::toggleFriends, nullptr);
  ASSERT_EQ(w.items().size(), 1u) << "only the Friends header is left";
  EXPECT_TRUE(find_label(w.social().friends_list->document_view(), "No Battle.net friends found."));
}

TEST(FriendsPanel, EmptyListSaysSoBelowItsHeader) {
  Social w;
  w.delegate->perform(Action::toggleFriends, nullptr);
  auto* empty = find_label(w.social().friends_list->document_view(), "No Battle.net friends found.");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->frame(), (app::platform::Rect{14, 254, 280, 22}));
  ASSERT_EQ(w.items().size(), 1u);
  EXPECT_TRUE(has_text(w.items()[0], "(0)"));
  w.whisper("Ann", "hello", false);
  // A whisper row above the Friends header pushes the note below it.
  const auto items = w.items();
  // The Whispers header, Ann's row and the Friends header. The panel was open all along, so the
  // whisper alone has redrawn it.
  ASSERT_EQ(items.size(), 3u);
  // Looked up again because the redraw may have replaced the label found before.
  empty = find_label(w.social().friends_list->document_view(), "No Battle.net friends found.");
  ASSERT_TRUE(empty);
  // Since y grows upward, "below the header" means that the note's top edge is no higher than the
  // header's bottom edge.
  EXPECT_LE(empty->frame().max_y(), items[2]->frame().y);
}

// The overlay already on screen wins: with the settings open, the friends button neither replaces
// them nor opens the panel over them.
TEST(FriendsPanel, OnlyOneOverlayAtATime) {
  Social w;
  w.delegate->show_settings();
  ASSERT_TRUE(w.open(OverlayKind::Settings));
  w.delegate->perform(Action::toggleFriends, nullptr);
  EXPECT_FALSE(w.open(OverlayKind::Friends));
}

TEST(FriendsPanel, GroupsFoldAndStayFolded) {
  Social w;
  w.set_friends({pal("Bob#1", 0)});
  w.whisper("Ann", "hello", false);
  w.delegate->perform(Action::toggleFriends, nullptr);
  auto items = w.items();
  // The Whispers header, Ann's row, the Friends header, the Online header and Bob's row. Indices 0
  // and 2 are the two headers that can be folded here.
  ASSERT_EQ(items.size(), 5u);
  const double friends_header = items[2]->frame().y;
  // The header itself is passed as the sender, and its tag says which group to fold.
  w.delegate->perform(Action::toggleSocialGroup, items[0]);
  desktop_test::settle();
  // A folded row is hidden but stays in items(), so the indices below still mean the same views.
  EXPECT_TRUE(items[1]->hidden());
  EXPECT_FALSE(items[0]->hidden());
  EXPECT_TRUE(has_text(items[0], "\u25B8"));
  EXPECT_TRUE(has_text(items[2], "\u25BE"));
  // With Ann's row out of the way the header sits directly under the first one: down by the gap of
  // 16 between sections and by its own height of 26.
  EXPECT_EQ(items[2]->frame().y, items[0]->frame().y - 16 - 26) << "the Friends header moves up";
  EXPECT_GT(items[2]->frame().y, friends_header);

  // A header with another tag changes nothing.
  auto* stray = new View({0, 0, 10, 10});
  // The values just outside the two valid tags 0 and 1, which index collapsed_social_groups.
  for (int tag : {2, -1}) {
    stray->set_tag(tag);
    w.delegate->perform(Action::toggleSocialGroup, stray);
  }
  delete stray;
  EXPECT_EQ(w.social().collapsed_social_groups, (std::array<bool, 2>{true, false}));

  // A new whisper re-renders the list; the group stays folded.
  w.whisper("Ann", "again", false);
  items = w.items();
  // The rows are new, so the fold has to come from collapsed_social_groups and be applied again
  // with each rendering.
  EXPECT_TRUE(items[1]->hidden());
  EXPECT_TRUE(has_text(items[0], "\u25B8"));
}

TEST(FriendsPanel, RowsOpenTheirConversationWhichSlidesIn) {
  Social w;
  w.set_friends({pal("Ann#1234", 3), pal("Bob#1", 0)});
  w.whisper("Ann#1234", "ping", false);
  w.whisper("Ann#1234", "pong", false);
  w.delegate->perform(Action::toggleFriends, nullptr);
  auto items = w.items();
  EXPECT_TRUE(has_text(items[1], "2")) << "two unread";
  // The row passed as sender selects the conversation. Opening it also clears its unread count.
  w.delegate->perform(Action::openWhisper, items[1]);
  desktop_test::settle();
  EXPECT_EQ(w.model().social().open_conversation(), "Ann#1234");
  EXPECT_FALSE(w.model().social().unread_whispers().contains("Ann#1234"));
  // The list and the conversation share one track, which moves 400 points to the left to show the
  // conversation and back to 0 for the list.
  EXPECT_EQ(w.social().friends_track->frame().x, -400);
  EXPECT_EQ(w.social().conversation_name->text(), "Ann");
  EXPECT_EQ(w.social().conversation_status->text(), "In Game");
  EXPECT_TRUE(w.social().conversation_status_icon->image());
  // A line edit has the focus only in an active window, and a desktop running tests may not
  // activate this one, so the focus is demanded only if it did.
  EXPECT_TRUE(w.social().conversation_input->line_edit()->hasFocus() || !w.window()->isActiveWindow());

  w.delegate->perform(Action::closeConversation, nullptr);
  desktop_test::settle();
  EXPECT_EQ(w.social().friends_track->frame().x, 0);
  EXPECT_FALSE(w.model().social().open_conversation().has_value());
  EXPECT_FALSE(has_text(w.items()[1], "2")) << "the list shows what was read";

  // A friend row opens the conversation keyed by the friend's whole name,
  // shown by the name without number.
  items = w.items();
  // The last item is Bob's row: Ann is shown by her whisper row alone, which leaves him as the one
  // entry under Online.
  w.delegate->perform(Action::messageFriend, items.back());
  desktop_test::settle();
  EXPECT_EQ(w.model().social().open_conversation(), "Bob#1");
  EXPECT_TRUE(find_label(w.social().conversation_scroll->document_view(), "No messages with Bob yet."));
  EXPECT_EQ(w.social().conversation_status->text(), "Available");

  // Out of range tags do nothing; reopening the panel shows its list.
  auto* stray = new View({0, 0, 10, 10});
  // Tag 9 lies beyond both the two friends and the single whisper row, so either action must leave
  // Bob's conversation open.
  stray->set_tag(9);
  w.delegate->perform(Action::messageFriend, stray);
  w.delegate->perform(Action::openWhisper, stray);
  delete stray;
  EXPECT_EQ(w.model().social().open_conversation(), "Bob#1");
  w.delegate->perform(Action::toggleFriends, nullptr);
  desktop_test::settle();
  // Closing leaves the conversation open in the model; it is this second toggle, opening the panel
  // again, that goes back to the list.
  w.delegate->perform(Action::toggleFriends, nullptr);
  desktop_test::settle();
  EXPECT_FALSE(w.model().social().open_conversation().has_value());
  EXPECT_EQ(w.social().friends_track->frame().x, 0);
}

TEST(FriendsPanel, WhispersCountUnreadOnlyOutsideTheOpenConversation) {
  Social w;
  w.delegate->perform(Action::toggleFriends, nullptr);
  // No line has been exchanged with Ann#77 yet: a conversation can be opened before it has any
  // content.
  w.delegate->open_conversation("Ann#77");
  w.whisper("Ann#77", "into the open one", false);
  EXPECT_FALSE(w.model().social().unread_whispers().contains("Ann#77"));
  EXPECT_TRUE(find_label(w.social().conversation_scroll->document_view(), "into the open one")) << "redrawn at once";
  w.whisper("Bo", "elsewhere", false);
  w.whisper("Cy", "sent by us", true);
  EXPECT_EQ(w.model().social().unread_whispers().at("Bo"), 1u);
  EXPECT_FALSE(w.model().social().unread_whispers().contains("Cy"));
  // The panel is on screen, so its list already shows Bo's row and badge.
  const auto items = w.items();
  // The Whispers header, three rows and the Friends header. A line of our own creates a row too,
  // but it is never unread, and the preview marks it with "You:".
  ASSERT_EQ(items.size(), 5u);
  EXPECT_TRUE(has_text(items[2], "Bo") && has_text(items[2], "1"));
  EXPECT_TRUE(has_text(items[3], "You: sent by us"));
}

TEST(FriendsPanel, ALineBehindAClosedPanelIsUnread) {
  Social w;
  w.delegate->perform(Action::toggleFriends, nullptr);
  w.delegate->open_conversation("Ann#77");
  w.delegate->perform(Action::toggleFriends, nullptr);
  desktop_test::settle();
  ASSERT_FALSE(w.open(OverlayKind::Friends));
  ASSERT_EQ(w.model().social().open_conversation(), "Ann#77") << "closing the panel leaves the conversation open";
  // The conversation is still the open one in the model, yet the line counts as unread: being read
  // takes both the open conversation and a panel on screen.
  w.received({1, 0x5332, 1, "Ann#77"}, "are you there?");
  EXPECT_EQ(w.model().social().unread_whispers().at("Ann#77"), 1u) << "nobody saw it";
  w.delegate->perform(Action::toggleFriends, nullptr);
  desktop_test::settle();
  EXPECT_TRUE(has_text(w.items()[1], "1")) << "the list marks it";
}

TEST(FriendsPanel, WhispersArriveThroughTheEventPump) {
  Social w;
  // Goes in at the network's end of the event channel, unlike w.whisper in the other tests, so the
  // way from the channel to the model is covered as well.
  ASSERT_TRUE(
      w.network.events.send(app::connection::ClientEvent::Chat{chat::ChatEvent::Whisper{"Alex#1234", "psst", false}}));
  ASSERT_TRUE(desktop_test::spin_until(
      [&] { return w.delegate->social_model().unread_whispers().contains("Alex#1234"); }, 2000));
  EXPECT_EQ(w.delegate->social_model().conversations().at("Alex#1234").front().text, "psst");

  // A whisper that failed is an error line in the current tab, naming the
  // label it went out with; its conversation gets no line.
  ASSERT_TRUE(w.network.events.send(
      app::connection::ClientEvent::Chat{chat::ChatEvent::WhisperFailed{"Alex#1234", "the player is offline"}}));
  ASSERT_TRUE(desktop_test::spin_until(
      [&] {
        // Fetched anew on each poll to see the latest transcript, and kept in a local because
        // lines refers into it.
        const auto tabs = w.model().tabs();
        const auto& lines = tabs->at(w.model().current_tab()).transcript;
        return !lines.empty() && lines.back().body.as<TranscriptBody::Error>();
      },
      2000));
  const auto tabs = w.model().tabs();
  EXPECT_EQ(tabs->at(w.model().current_tab()).transcript.back().body.as<TranscriptBody::Error>()->text,
            "whisper to Alex#1234 failed: the player is offline");
  // Still only "psst": the failure was written to the tab's transcript and not to the
  // conversation.
  EXPECT_EQ(w.delegate->social_model().conversations().at("Alex#1234").size(), 1u);
}

TEST(ConversationView, RunsWithHeadersAndSides) {
  Social w;
  // One line of ours followed by two of Ann's makes two runs, so each side gets exactly one header
  // although Ann wrote twice.
  w.whisper("Ann", "first", true);
  w.whisper("Ann", "second", false);
  w.whisper("Ann", "third", false);
  w.delegate->perform(Action::toggleFriends, nullptr);
  w.delegate->open_conversation("Ann");
  View* document = w.social().conversation_scroll->document_view();
  // The three spaces after the name pick out the headers; a message that merely begins with "You"
  // does not match.
  const auto headers = labels_starting(document, "You   ");
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0]->alignment(), app::platform::TextAlignment::Right);
  const auto theirs = labels_starting(document, "Ann   ");
  ASSERT_EQ(theirs.size(), 1u) << "one header per run";
  EXPECT_EQ(theirs[0]->alignment(), app::platform::TextAlignment::Left);
  EXPECT_EQ(w.social().conversation_status->text(), "Unknown") << "not a friend";
  EXPECT_FALSE(w.social().conversation_status_icon->image());
  // Opened at its end: the document's bottom is in view.
  EXPECT_EQ(w.social().conversation_scroll->visible_rect().y, 0);
  EXPECT_GE(document->frame().height, w.social().conversation_scroll->visible_rect().height);
}

// Once the conversation scrolls, its scroller lies over the view's right
// edge; the outgoing lines, aligned right, end clear of it.
TEST(ConversationView, TheScrollerCoversNoOutgoingText) {
  Social w;
  // Every third line is Ann's: 0 and 1 are ours, 2 is hers, and so on, which gives 16 outgoing
  // lines in short runs. Together the 24 lines are tall enough to make the view scroll.
  for (int i = 0; i < 24; ++i) w.whisper("Ann", "outgoing line " + std::to_string(i) + " ends in a word", i % 3 != 2);
  w.delegate->perform(Action::toggleFriends, nullptr);
  w.delegate->open_conversation("Ann");
  app::platform::ScrollView& scroll = *w.social().conversation_scroll.get();
  ASSERT_TRUE(scroll.scroller()->isVisibleTo(&scroll)) << "the conversation scrolls";
  // Measured in the scroll view's coordinates; the labels are converted to the same ones below, so
  // the two can be compared.
  const int scroller_left = scroll.scroller()->geometry().left();
  std::vector<app::platform::Label*> labels;
  collect_labels(scroll.document_view(), labels);
  int outgoing = 0;
  for (app::platform::Label* label : labels) {
    if (label->alignment() != app::platform::TextAlignment::Right) continue;
    ++outgoing;
    // Aligned right, the text ends at the label's text cell's right edge.
    const double text_right =
        label->convert_to(label->bounds(), &scroll).max_x() - (label->frame().width - label->text_width()) / 2;
    // The label is wider than its text by a margin shared equally by both sides, so half of the
    // difference is taken off its right edge. A label 104 wide with text 100 wide ends its text 2
    // points before its edge.
    EXPECT_LE(text_right, scroller_left) << label->text().toStdString();
  }
  // Makes sure that the loop had something to measure: without right-aligned labels it would pass
  // without checking anything.
  EXPECT_GT(outgoing, 10);
}

// A reply to a bare name goes first to a matching channel member's presence, then to a matching
// friend's account, and otherwise to the name as given. "Ann" fits both the member and a friend,
// and the member wins; Bob is only a friend; Cleo is neither.
TEST(ConversationSend, RepliesGoByTheResolutionOrder) {
  Social w;
  w.model().set_stage(app::connection::ConnectionStage::Connected);
  chat::ChatUser ann;
  ann.id = 4;
  // Lower case and with another number than the friend's: the bare key "Ann" must match without
  // regard to either.
  ann.name = "ann#42";
  ann.presence_id = 5;
  {
    // The inner block ends the edit before the delegate goes on to work with the model.
    auto tabs = w.model().edit_tabs();
    tabs->front().members = {ann};
  }
  w.set_friends({pal("Ann#1234", 0, WhisperTarget::Account{9}), pal("Bob#7", 0, WhisperTarget::Account{10})});
  w.delegate->perform(Action::toggleFriends, nullptr);
  struct Case {
    const char* key;
    WhisperTarget target;
  };
  const Case cases[] = {
      {"Ann", WhisperTarget::Presence{5}}, {"Bob", WhisperTarget::Account{10}}, {"Cleo", WhisperTarget::Name{"Cleo"}}};
  for (const Case& c : cases) {
    w.delegate->open_conversation(c.key);
    // Blanks are trimmed at both ends, and the ideographic space U+3000 counts as one.
    w.social().conversation_input->set_text("  hello there \u3000");
    w.delegate->perform(Action::sendConversationMessage, w.social().conversation_input.get());
    // Returns just what was queued since the last call, so each round finds its own single
    // command.
    const auto commands = w.commands();
    ASSERT_EQ(commands.size(), 1u) << c.key;
    const auto* sent = commands[0].as<ClientCommand::SendWhisper>();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->peer, c.key);
    EXPECT_EQ(sent->text, "hello there");
    EXPECT_EQ(sent->target, c.target) << c.key;
    EXPECT_EQ(w.social().conversation_input->text(), "");
  }
}

TEST(ConversationSend, ANamesakeOfAFriendHasAConversationOfTheirOwn) {
  Social w;
  w.model().set_stage(app::connection::ConnectionStage::Connected);
  // A channel member whose name without number is the friend's too.
  chat::ChatUser member;
  member.id = 4;
  member.name = "Ann#42";
  member.presence_id = 5;
  // Edited within one statement, so the handle from edit_tabs() is gone before the next line.
  w.model().edit_tabs()->front().members = {member};
  w.set_friends({pal("Ann#1234", 3, WhisperTarget::Account{9})});
  const native::model::ToonFullName ann{1, 0x5332, 1, "Ann#1234"};
  const native::model::ToonFullName stranger{1, 0x5332, 1, "Ann#5678"};
  // A received line carries the sender's full name, and the conversation is keyed by it with the
  // number. That keeps the two Anns apart where a key of "Ann" would merge them.
  w.received(ann, "from the friend");
  w.received(stranger, "from someone else");

  EXPECT_EQ(w.model().social().conversations().size(), 2u);
  EXPECT_EQ(w.model().social().conversations().at("Ann#1234").front().text, "from the friend");
  EXPECT_EQ(w.model().social().conversations().at("Ann#5678").front().text, "from someone else");
  w.delegate->perform(Action::toggleFriends, nullptr);
  desktop_test::settle();
  // Both would read "Ann": each shows its number.
  const auto items = w.items();
  ASSERT_EQ(items.size(), 4u) << "Whispers, two rows, Friends (the friend is her whisper row)";
  EXPECT_TRUE(has_text(items[1], "Ann#1234"));
  EXPECT_TRUE(has_text(items[2], "Ann#5678"));

  // The stranger's conversation shows no friend's presence, and a reply
  // goes to the stranger, not to the friend or the channel member.
  w.delegate->open_conversation("Ann#5678");
  EXPECT_EQ(w.social().conversation_name->text(), "Ann#5678");
  EXPECT_EQ(w.social().conversation_status->text(), "Unknown");
  EXPECT_FALSE(w.social().conversation_status_icon->image());
  w.social().conversation_input->set_text("who are you?");
  w.delegate->perform(Action::sendConversationMessage, w.social().conversation_input.get());
  auto commands = w.commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].as<ClientCommand::SendWhisper>()->peer, "Ann#5678");
  // The target is the full name the stranger's own message came with. Neither Ann#42 in the
  // channel nor the friend Ann#1234 may stand in, although all three are "Ann" without the number.
  EXPECT_EQ(commands[0].as<ClientCommand::SendWhisper>()->target, WhisperTarget::ToonName{stranger});

  // The friend's own conversation shows her presence; a reply goes to her.
  w.delegate->open_conversation("Ann#1234");
  EXPECT_EQ(w.social().conversation_status->text(), "In Game");
  w.social().conversation_input->set_text("hi");
  w.delegate->perform(Action::sendConversationMessage, w.social().conversation_input.get());
  commands = w.commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].as<ClientCommand::SendWhisper>()->peer, "Ann#1234");
  // Goes to her account and not to presence 5: a key with a number matches only that number, so
  // the channel member Ann#42 is passed over here.
  EXPECT_EQ(commands[0].as<ClientCommand::SendWhisper>()->target, WhisperTarget::Account{9});
}

TEST(ConversationSend, TextStaysWhenNothingIsSent) {
  Social w;
  w.delegate->perform(Action::toggleFriends, nullptr);
  w.delegate->open_conversation("Ann");
  w.model().set_stage(app::connection::ConnectionStage::Offline);
  w.social().conversation_input->set_text("wait for me");
  // No sender is given; the text is taken from the conversation's own input, so the action also
  // works without one.
  w.delegate->perform(Action::sendConversationMessage, nullptr);
  EXPECT_TRUE(w.commands().empty()) << "not connected";
  EXPECT_EQ(w.social().conversation_input->text(), "wait for me");

  // Connected from here on, so that the blank text alone is what stops the next send.
  w.model().set_stage(app::connection::ConnectionStage::Connected);
  w.social().conversation_input->set_text(" \t ");
  w.delegate->perform(Action::sendConversationMessage, nullptr);
  EXPECT_TRUE(w.commands().empty()) << "nothing but white space";

  // The network thread is gone: the send fails and the text is kept.
  w.network.commands = {};
  w.social().conversation_input->set_text("not lost");
  w.delegate->perform(Action::sendConversationMessage, nullptr);
  // The input may be cleared only after the command was accepted. Clearing it before the send
  // would lose the text whenever the send fails.
  EXPECT_EQ(w.social().conversation_input->text(), "not lost");
}

}  // namespace
