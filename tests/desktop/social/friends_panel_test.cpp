/*
 * Drives the friends panel through the `Social` fixture and reads back what a user would see.
 * Friend lists and whispers go in through the fixture or the network event queue, the delegate's
 * methods stand for button presses, and the checks look at label texts, row frames, the social
 * model and the commands queued for the network. Rows come from `items()` in order from the top,
 * headers included, so an index depends on which groups the test has filled. Views may be replaced
 * when the list redraws, which is why the tests call `settle()` and fetch the rows again after a
 * change.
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

// Covers the closed panel's badge, then the order, texts and spacing of the rows once it opens,
// then a list replaced while the panel is on screen.
TEST(FriendsPanel, OpensOnItsListWithGroupsAndFollowsTheFriends) {
  Social w;
  // One friend for each kind of presence that matters to the count: Available and Away count as
  // online, Offline and Unknown do not, which gives 2 of 4.
  w.set_friends({pal("Ann#1234", chat::PresenceState::Available), pal("Bob#1", chat::PresenceState::Offline),
                 pal("Cy#2", chat::PresenceState::Away), pal("Dee#3", chat::PresenceState::Unknown)});
  // Read before the panel has been opened, so the badge has to follow the model and not the
  // drawing of the list.
  EXPECT_EQ(w.social().friends_online_badge->text(), "2") << "the badge follows at once";
  w.whisper("Ann#1234", "hi there", false);
  w.delegate->social().toggle_friends();
  ASSERT_TRUE(w.open(OverlayKind::Friends));
  // The track holds the list and the conversation side by side: x is 0 while the list shows and
  // -400 once a conversation has slid in.
  EXPECT_EQ(w.social().friends_track->frame().x, 0);
  EXPECT_EQ(w.social().friends_count->text(), "2 online");

  // Whispers header, Ann's whisper row, Friends header counting the three
  // others, Online with Cy, Offline with Bob and Dee.
  const auto items = w.items();
  // An assert, not an expect: the indexing below would run past the end of a shorter list.
  ASSERT_EQ(items.size(), 8u);
  EXPECT_TRUE(has_text(items[0], "Whispers") && has_text(items[0], "(1)"));
  EXPECT_TRUE(has_text(items[1], "Ann") && has_text(items[1], "hi there") && has_text(items[1], "1"));
  EXPECT_TRUE(has_text(items[2], "Friends") && has_text(items[2], "(3)"));
  EXPECT_TRUE(has_text(items[3], "Online"));
  EXPECT_TRUE(has_text(items[4], "Cy") && has_text(items[4], "Away"));
  EXPECT_TRUE(has_text(items[5], "Offline"));
  EXPECT_TRUE(has_text(items[6], "Bob") && has_text(items[6], "Offline"));
  // An unknown presence is grouped with the offline friends but keeps wording of its own.
  EXPECT_TRUE(has_text(items[7], "Dee") && has_text(items[7], "Presence unknown"));
  EXPECT_EQ(items[4]->alpha(), 1);
  EXPECT_EQ(items[6]->alpha(), 0.46);
  // Stacked from 4 points below the top of the list.
  const View* document = w.social().friends_list->document_view();
  // Here y grows upward, so `max_y()` is a row's top edge and the document's height is the top of
  // the list.
  EXPECT_EQ(items[0]->frame().max_y(), document->frame().height - 4);
  // A gap is the upper row's bottom less the lower row's top: 8 between a header and its row, 16
  // between one group and the next header.
  EXPECT_EQ(items[0]->frame().y - items[1]->frame().max_y(), 8);
  EXPECT_EQ(items[1]->frame().y - items[2]->frame().max_y(), 16);

  // A changed list redraws the open panel; the badge stops at 99.
  std::vector<chat::ChatFriend> many;
  // 120 is past the badge's limit of 99, while the count inside the panel is written out in full.
  for (int i = 0; i < 120; ++i) many.push_back(pal("P" + std::to_string(i) + "#1", chat::PresenceState::Available));
  w.set_friends(many);
  EXPECT_EQ(w.social().friends_online_badge->text(), "99");
  EXPECT_EQ(w.social().friends_count->text(), "120 online");
  // The whispers header and Ann's row, the Friends header, the Online header and 120 friends make
  // 124. Ann's row outlives her place in the list because her conversation is still there, and
  // with nobody offline there is no Offline header.
  EXPECT_EQ(w.items().size(), 2u + 1 + 1 + 120);

  w.delegate->social().toggle_friends();
  desktop_test::settle();
  EXPECT_FALSE(w.open(OverlayKind::Friends)) << "the friends button closes it again";
}

// Tells a kept list from a rebuilt one by the identity of its first view, then follows the friends
// through a reconnect.
TEST(FriendsPanel, AnUnchangedListRedrawsNothingAndANewSessionsListReplacesIt) {
  Social w;
  w.set_friends({pal("Ann#1", chat::PresenceState::Available)});
  w.delegate->social().toggle_friends();
  // A `QPointer` turns null when its view is destroyed. A plain pointer would dangle after a
  // rebuild, and could even equal a new view placed at the same address.
  QPointer<View> header = w.items().at(0);
  w.set_friends({pal("Ann#1", chat::PresenceState::Available)});
  desktop_test::settle();
  EXPECT_TRUE(header && w.items().at(0) == header.data()) << "a presence echo keeps the list as it is";
  w.set_friends({pal("Ann#1", chat::PresenceState::Offline)});
  desktop_test::settle();
  // A rebuild shows in either of two ways: the old header is already destroyed, or it still exists
  // but no longer stands first.
  EXPECT_TRUE(!header || w.items().at(0) != header.data()) << "a change rebuilds it";
  EXPECT_EQ(w.social().friends_online_badge->text(), "0");

  w.set_friends({pal("Ann#1", chat::PresenceState::Available), pal("Bob#2", chat::PresenceState::Busy)});
  ASSERT_EQ(w.social().friends_online_badge->text(), "2");
  // A reconnect signs the same account in: its friends stand until the
  // new session's list replaces them (a login page forgets them, as it may
  // sign in someone else).
  ASSERT_TRUE(w.network.events.send(app::connection::ClientEvent::Stage{app::connection::ConnectionStage::SigningIn}));
  // Handles the queued stage event now, so that the next check reads the badge after the reconnect
  // began and not before.
  w.delegate->pump().tick();
  EXPECT_EQ(w.social().friends_online_badge->text(), "2") << "a reconnect keeps the friends";
  // An empty list is still a list: it replaces the two friends instead of being taken for no news.
  w.set_friends({});
  EXPECT_EQ(w.social().friends_online_badge->text(), "0");
  desktop_test::settle();
  EXPECT_TRUE(find_label(w.social().friends_list->document_view(), "No Battle.net friends found."));
}

TEST(FriendsPanel, SigningOutForgetsTheFriendsAndTheWhispers) {
  Social w;
  w.set_friends({pal("Ann#1", chat::PresenceState::Available), pal("Bob#2", chat::PresenceState::Busy)});
  w.whisper("Ann", "see you at eight", false);
  // The state must be there before signing out, or finding it empty afterwards would prove
  // nothing.
  ASSERT_FALSE(w.delegate->social_model().conversations().empty());
  ASSERT_EQ(w.social().friends_online_badge->text(), "2");
  // Whoever signs in next must not read this account's whispers.
  w.delegate->account_menu().sign_out();
  EXPECT_TRUE(w.delegate->social_model().friends().empty());
  EXPECT_TRUE(w.delegate->social_model().conversations().empty());
  EXPECT_TRUE(w.delegate->social_model().unread_whispers().empty());
  EXPECT_EQ(w.social().friends_online_badge->text(), "0");
  w.delegate->social().toggle_friends();
  // The Whispers, Online and Offline headers go when their groups have no rows; the Friends header
  // stays even for an empty list.
  ASSERT_EQ(w.items().size(), 1u) << "only the Friends header is left";
  EXPECT_TRUE(find_label(w.social().friends_list->document_view(), "No Battle.net friends found."));
}

TEST(FriendsPanel, EmptyListSaysSoBelowItsHeader) {
  Social w;
  w.delegate->social().toggle_friends();
  auto* empty = find_label(w.social().friends_list->document_view(), "No Battle.net friends found.");
  ASSERT_TRUE(empty);
  // Pins the note's exact place while the Friends header is the sole row; the second half of the
  // test shows that it moves with the header.
  EXPECT_EQ(empty->frame(), (app::platform::Rect{14, 254, 280, 22}));
  ASSERT_EQ(w.items().size(), 1u);
  EXPECT_TRUE(has_text(w.items()[0], "(0)"));
  w.whisper("Ann", "hello", false);
  // A whisper row above the Friends header pushes the note below it.
  const auto items = w.items();
  ASSERT_EQ(items.size(), 3u);
  // Looked up again because the whisper redraws the list, and the label found earlier may be gone.
  empty = find_label(w.social().friends_list->document_view(), "No Battle.net friends found.");
  ASSERT_TRUE(empty);
  // With y growing upward, the note's top edge must be no higher than the bottom edge of the
  // Friends header, now third in the list.
  EXPECT_LE(empty->frame().max_y(), items[2]->frame().y);
}

TEST(FriendsPanel, OnlyOneOverlayAtATime) {
  Social w;
  w.delegate->settings().show_settings();
  ASSERT_TRUE(w.open(OverlayKind::Settings));
  // With the settings already up, the friends button must not put a second overlay over them.
  w.delegate->social().toggle_friends();
  EXPECT_FALSE(w.open(OverlayKind::Friends));
}

// The five rows are the Whispers header, Ann's row, the Friends header, the Online header and
// Bob's row. Folding the first group hides `items[1]` and moves the rest up.
TEST(FriendsPanel, GroupsFoldAndStayFolded) {
  Social w;
  w.set_friends({pal("Bob#1", chat::PresenceState::Available)});
  w.whisper("Ann", "hello", false);
  w.delegate->social().toggle_friends();
  auto items = w.items();
  ASSERT_EQ(items.size(), 5u);
  const double friends_header = items[2]->frame().y;
  // A header's tag says which group it folds; the Whispers header sets the first entry of
  // `collapsed_social_groups`.
  w.delegate->social().toggle_social_group(items[0]->tag());
  desktop_test::settle();
  // A fold hides the row's view but leaves its slot in `items()`, so the indexes below keep their
  // meaning.
  EXPECT_TRUE(items[1]->hidden());
  EXPECT_FALSE(items[0]->hidden());
  // The right-pointing triangle marks a folded group, the down-pointing one an open group.
  EXPECT_TRUE(has_text(items[0], "\u25B8"));
  EXPECT_TRUE(has_text(items[2], "\u25BE"));
  // 16 is the gap between groups and 26 the header's height: the Friends header now sits straight
  // below the Whispers header, with no room kept for the folded row.
  EXPECT_EQ(items[2]->frame().y, items[0]->frame().y - 16 - 26) << "the Friends header moves up";
  EXPECT_GT(items[2]->frame().y, friends_header);

  // A header with another tag changes nothing.
  for (int tag : {2, -1}) w.delegate->social().toggle_social_group(tag);
  EXPECT_EQ(w.social().collapsed_social_groups, (std::array<bool, 2>{true, false}));

  // A new whisper re-renders the list; the group stays folded (a folded
  // row gets no view until it shows).
  w.whisper("Ann", "again", false);
  items = w.items();
  // The slot may be null after a redraw, so it is tested before `hidden()` is called on it.
  EXPECT_TRUE(!items[1] || items[1]->hidden());
  EXPECT_TRUE(has_text(items[0], "\u25B8"));
}

// Walks the whole round trip: a whisper row and a friend row each open a conversation, closing
// returns to the list, and reopening the panel starts at the list again.
TEST(FriendsPanel, RowsOpenTheirConversationWhichSlidesIn) {
  Social w;
  w.set_friends({pal("Ann#1234", chat::PresenceState::InGame), pal("Bob#1", chat::PresenceState::Available)});
  w.whisper("Ann#1234", "ping", false);
  w.whisper("Ann#1234", "pong", false);
  w.delegate->social().toggle_friends();
  auto items = w.items();
  EXPECT_TRUE(has_text(items[1], "2")) << "two unread";
  // Takes the row's view, as a click would pass it. The row's tag picks the conversation, so a
  // view with a tag that fits no row must change nothing, as checked further down.
  w.delegate->social().open_whisper(items[1]);
  desktop_test::settle();
  EXPECT_EQ(w.model().social().open_conversation(), key_of("Ann#1234"));
  // Opening the conversation is what marks its lines read; the list reflects that once it is shown
  // again.
  EXPECT_FALSE(w.model().social().unread_whispers().contains(key_of("Ann#1234")));
  EXPECT_EQ(w.social().friends_track->frame().x, -400);
  EXPECT_EQ(w.social().conversation_name->text(), "Ann");
  EXPECT_EQ(w.social().conversation_status->text(), "In Game");
  EXPECT_TRUE(w.social().conversation_status_icon->image());
  // Qt gives keyboard focus only within an active window, which a test run may not have, so the
  // focus is required just when the window is active.
  EXPECT_TRUE(w.social().conversation_input->line_edit()->hasFocus() || !w.window()->isActiveWindow());

  w.delegate->social().close_conversation();
  desktop_test::settle();
  EXPECT_EQ(w.social().friends_track->frame().x, 0);
  EXPECT_FALSE(w.model().social().open_conversation().has_value());
  EXPECT_FALSE(has_text(w.items()[1], "2")) << "the list shows what was read";

  // A friend row opens the conversation keyed by who the friend is, shown
  // by her name without number.
  items = w.items();
  // Bob's is the last row: Ann already stands among the whispers, which leaves him the one entry
  // under Friends.
  w.delegate->social().message_friend(items.back());
  desktop_test::settle();
  EXPECT_EQ(w.model().social().open_conversation(), key_of("Bob#1"));
  EXPECT_TRUE(find_label(w.social().conversation_scroll->document_view(), "No messages with Bob yet."));
  EXPECT_EQ(w.social().conversation_status->text(), "Available");

  // Out of range tags do nothing; reopening the panel shows its list.
  auto* stray = new View({0, 0, 10, 10});
  stray->set_tag(9);
  w.delegate->social().message_friend(stray);
  w.delegate->social().open_whisper(stray);
  // The view was given no parent, so nothing else would delete it.
  delete stray;
  EXPECT_EQ(w.model().social().open_conversation(), key_of("Bob#1"));
  // The first toggle closes the panel and the second opens it. Reopening drops the open
  // conversation, so the panel does not come back to Bob.
  w.delegate->social().toggle_friends();
  desktop_test::settle();
  w.delegate->social().toggle_friends();
  desktop_test::settle();
  EXPECT_FALSE(w.model().social().open_conversation().has_value());
  EXPECT_EQ(w.social().friends_track->frame().x, 0);
}

// A line is unread when it comes in for a conversation that is not on screen. Ann's is open, Bo's
// is not, and the line to Cy is our own, which does not count wherever it lands.
TEST(FriendsPanel, WhispersCountUnreadOnlyOutsideTheOpenConversation) {
  Social w;
  w.delegate->social().toggle_friends();
  w.delegate->social().open_conversation(partner_of("Ann#77"));
  w.whisper("Ann#77", "into the open one", false);
  EXPECT_FALSE(w.model().social().unread_whispers().contains(key_of("Ann#77")));
  EXPECT_TRUE(find_label(w.social().conversation_scroll->document_view(), "into the open one")) << "redrawn at once";
  w.whisper("Bo", "elsewhere", false);
  w.whisper("Cy", "sent by us", true);
  // `at()` throws when the key is missing, so a lost count fails the test instead of reading as
  // zero.
  EXPECT_EQ(w.model().social().unread_whispers().at(key_of("Bo")), 1u);
  EXPECT_FALSE(w.model().social().unread_whispers().contains(key_of("Cy")));
  // The panel is on screen, so its list already shows Bo's row and badge.
  const auto items = w.items();
  // The Whispers header, the rows of Ann#77, Bo and Cy, and the Friends header.
  ASSERT_EQ(items.size(), 5u);
  EXPECT_TRUE(has_text(items[2], "Bo (not a friend)") && has_text(items[2], "1"));
  EXPECT_TRUE(has_text(items[3], "You: sent by us"));
}

TEST(FriendsPanel, ALineBehindAClosedPanelIsUnread) {
  Social w;
  w.delegate->social().toggle_friends();
  w.delegate->social().open_conversation(partner_of("Ann#77"));
  w.delegate->social().toggle_friends();
  desktop_test::settle();
  ASSERT_FALSE(w.open(OverlayKind::Friends));
  // The state that makes this case special: the model still names an open conversation although no
  // one can see it, so a check of the open conversation alone would wrongly count the next line as
  // read.
  ASSERT_EQ(w.model().social().open_conversation(), key_of("Ann#77"))
      << "closing the panel leaves the conversation open";
  w.received(partner_of("Ann#77"), "are you there?");
  EXPECT_EQ(w.model().social().unread_whispers().at(key_of("Ann#77")), 1u) << "nobody saw it";
  w.delegate->social().toggle_friends();
  desktop_test::settle();
  // Reopening shows the list and not the conversation, so the line is still unread and its row
  // carries the count.
  EXPECT_TRUE(has_text(w.items()[1], "1")) << "the list marks it";
}

// Sends events into the network queue instead of using the fixture's shortcuts, which covers the
// path from the connection to the model and the transcript.
TEST(FriendsPanel, WhispersArriveThroughTheEventPump) {
  Social w;
  ASSERT_TRUE(w.network.events.send(
      app::connection::ClientEvent::Chat{chat::ChatEvent::Whisper{partner_of("Alex#1234"), "psst", false}}));
  // The event is handled when the Qt loop runs, so the test spins the loop until the model shows
  // it, and fails if the wait runs out.
  ASSERT_TRUE(desktop_test::spin_until(
      [&] { return w.delegate->social_model().unread_whispers().contains(key_of("Alex#1234")); }, 2000));
  EXPECT_EQ(w.delegate->social_model().conversations().at(key_of("Alex#1234")).front().text, "psst");

  // A whisper that failed is an error line in the current tab, naming whom
  // it went to, and in the conversation it was written in, what it said
  // with the same words under it.
  ASSERT_TRUE(w.network.events.send(app::connection::ClientEvent::Chat{
      chat::ChatEvent::WhisperFailed{partner_of("Alex#1234"), "are you up?", "the player is offline"}}));
  ASSERT_TRUE(desktop_test::spin_until(
      [&] {
        // Held in a local because `lines` refers into what it points to. It is fetched anew on
        // each try, so that a transcript changed in the meantime is seen.
        const auto tabs = w.model().tabs();
        const auto& lines = tabs->at(w.model().current_tab()).transcript;
        return !lines.empty() && lines.back().body.as<TranscriptBody::Error>();
      },
      2000));
  const auto tabs = w.model().tabs();
  EXPECT_EQ(tabs->at(w.model().current_tab()).transcript.back().body.as<TranscriptBody::Error>()->text,
            "whisper to Alex#1234 failed: the player is offline");
  const auto& lines = w.delegate->social_model().conversations().at(key_of("Alex#1234"));
  // The received line and the failed one: the failed text is added as an outgoing line with its
  // reason attached, not as a line from Alex.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines.back().text, "are you up?");
  EXPECT_TRUE(lines.back().outgoing);
  EXPECT_EQ(lines.back().failure, "whisper to Alex#1234 failed: the player is offline");
  EXPECT_EQ(w.delegate->social_model().unread_whispers().at(key_of("Alex#1234")), 1u) << "only the received line";
  w.delegate->social().toggle_friends();
  w.delegate->social().open_conversation(partner_of("Alex#1234"));
  View* document = w.social().conversation_scroll->document_view();
  EXPECT_TRUE(find_label(document, "are you up?"));
  EXPECT_TRUE(find_label(document, "whisper to Alex#1234 failed: the player is offline"));
}

// One outgoing line followed by two incoming ones makes two runs, so two headers are expected for
// three lines.
TEST(ConversationView, RunsWithHeadersAndSides) {
  Social w;
  w.whisper("Ann", "first", true);
  w.whisper("Ann", "second", false);
  w.whisper("Ann", "third", false);
  w.delegate->social().toggle_friends();
  w.delegate->social().open_conversation(partner_of("Ann"));
  View* document = w.social().conversation_scroll->document_view();
  // The three trailing spaces are part of the prefix, so a message that merely begins with the
  // word is not taken for a header.
  const auto headers = labels_starting(document, "You   ");
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0]->alignment(), app::platform::TextAlignment::Right);
  const auto theirs = labels_starting(document, "Ann (not a friend)   ");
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
  // Every third line is incoming (i = 2, 5, 8 and so on), so 16 of the 24 are ours; the mix breaks
  // them into runs, and there are enough to overflow the view.
  for (int i = 0; i < 24; ++i) w.whisper("Ann", "outgoing line " + std::to_string(i) + " ends in a word", i % 3 != 2);
  w.delegate->social().toggle_friends();
  w.delegate->social().open_conversation(partner_of("Ann"));
  app::platform::ScrollView& scroll = *w.social().conversation_scroll.get();
  // Without a visible scroller there would be no edge to keep clear of, and the comparison below
  // would mean nothing.
  ASSERT_TRUE(scroll.scroller()->isVisibleTo(&scroll)) << "the conversation scrolls";
  const int scroller_left = scroll.scroller()->geometry().left();
  std::vector<app::platform::Label*> labels;
  collect_labels(scroll.document_view(), labels);
  int outgoing = 0;
  for (app::platform::Label* label : labels) {
    // Right alignment is what marks our side, the run headers included; incoming labels end
    // elsewhere and are skipped.
    if (label->alignment() != app::platform::TextAlignment::Right) continue;
    ++outgoing;
    // Aligned right, the text ends at the label's text cell's right edge.
    const double text_right =
        label->convert_to(label->bounds(), &scroll).max_x() - (label->frame().width - label->text_width()) / 2;
    // Both numbers are in the scroll view's coordinates. Half of the width the text leaves free is
    // taken off the label's right edge: a label 100 wide with 96 of text ends 2 further in.
    EXPECT_LE(text_right, scroller_left) << label->text().toStdString();
  }
  // Guards against a loop that skipped every label and so passed without checking anything.
  EXPECT_GT(outgoing, 10);
}

TEST(ConversationSend, ARepliesGoesToWhomTheConversationIsWith) {
  Social w;
  // Sending is refused while offline, so the stage has to be set before any message goes out.
  w.model().set_stage(app::connection::ConnectionStage::Connected);
  // A channel member whose name without number is the friend's too.
  chat::ChatUser ann;
  ann.id = 4;
  ann.name = "ann#42";
  ann.presence_id = 5;
  // The member is a decoy: together with the friend Ann#1234 she gives a lookup by the bare name
  // two wrong people to find.
  w.model().edit_tabs()->front().members = {ann};
  w.set_friends({pal("Ann#1234", chat::PresenceState::Available, WhisperTarget::Account{9}),
                 pal("Bob#7", chat::PresenceState::Available, WhisperTarget::Account{10})});
  w.delegate->social().toggle_friends();
  using chat::PartnerKey;
  struct Case {
    const char* what;
    chat::WhisperPartner with;
    WhisperTarget target;
  };
  // Which target is expected depends on the partner's key. Bob is in the friend list, so his
  // entry's Account 10 is used; account 77 is no friend, so the presence 5 it carries is used; a
  // character key gives its handle, and a name key gives the name itself.
  const Case cases[] = {
      {"a friend: her own target", partner_of("Bob#7"), WhisperTarget::Account{10}},
      {"whoever wrote, at the presence the session knew",
       {PartnerKey::Account{77}, "ann#42", 5},
       WhisperTarget::Presence{5}},
      {"someone the session placed on a character",
       {PartnerKey::Character{{1, 0x5332, 1, 31}}, "Cleo"},
       WhisperTarget::ToonHandle{{1, 0x5332, 1, 31}}},
      // Never the friend nor the member a name would find.
      {"someone known only by a character's name", partner_of("Ann"), WhisperTarget::ToonName{{1, 0x5332, 1, "Ann"}}},
  };
  for (const Case& c : cases) {
    w.delegate->social().open_conversation(c.with);
    // Ends in an ordinary space and an ideographic one, U+3000; both must be trimmed, as must the
    // leading spaces.
    w.social().conversation_input->set_text("  hello there \u3000");
    w.delegate->social().send_conversation_message();
    const auto commands = w.commands();
    // One command in every pass, so `commands()` has to hand over just what was sent since the
    // previous call.
    ASSERT_EQ(commands.size(), 1u) << c.what;
    const auto* sent = commands[0].as<ClientCommand::SendWhisper>();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->peer, c.with) << c.what;
    EXPECT_EQ(sent->text, "hello there");
    EXPECT_EQ(sent->target, c.target) << c.what;
    // The input is emptied once the send has succeeded; the failing sends are covered by their own
    // test.
    EXPECT_EQ(w.social().conversation_input->text(), "");
  }
}

TEST(ConversationSend, ACharacterNamedLikeAFriendHasAConversationOfTheirOwn) {
  Social w;
  w.model().set_stage(app::connection::ConnectionStage::Connected);
  using chat::PartnerKey;
  // The friend Artanis#1 (account 5), in game; a stranger whose character
  // is named like her battle tag, a member of the channel with a portrait;
  // and another whose name differs from hers only by a character that
  // draws nothing.
  chat::ChatFriend artanis = pal("Artanis#1", chat::PresenceState::InGame, WhisperTarget::Presence{301});
  // Set by hand so that the friend has the same account key as the partner `her` below; that key,
  // not the shared name, ties the two together.
  artanis.key = PartnerKey::Account{5};
  w.set_friends({artanis});
  chat::ChatUser member;
  member.id = 4;
  member.name = "Artanis#1";
  // The same presence, 400, stands in `lookalike`, which is how the stranger's status and portrait
  // are found although the key is a different account.
  member.presence_id = 400;
  member.presence_state = chat::PresenceState::Away;
  member.avatar = chat::ImageTableEntry{6, 34};
  w.model().edit_tabs()->front().members = {member};
  const chat::WhisperPartner her{PartnerKey::Account{5}, "Artanis#1", 301};
  const chat::WhisperPartner lookalike{PartnerKey::Account{99}, "Artanis#1", 400};
  const chat::WhisperPartner invisible{PartnerKey::Toon{{1, 0x5332, 1, "Artanis\u200B#5678"}}, "Artanis\u200B#5678"};
  w.received(her, "from the friend");
  w.received(lookalike, "from someone else");
  w.received(invisible, "and another");

  // Conversations are kept by key, so two partners with exactly the same name do not share one.
  EXPECT_EQ(w.model().social().conversations().size(), 3u);
  EXPECT_EQ(w.model().social().conversations().at(her.key).front().text, "from the friend");
  EXPECT_EQ(w.model().social().conversations().at(lookalike.key).front().text, "from someone else");
  w.delegate->social().toggle_friends();
  desktop_test::settle();
  // Three rows that read apart: the friend's, and the two others marked,
  // the invisible character shown.
  const auto items = w.items();
  ASSERT_EQ(items.size(), 5u) << "Whispers, three rows, Friends (the friend is her whisper row)";
  std::vector<QString> titles;
  // Skips the Whispers header at index 0; in each row the first label collected is the title.
  for (std::size_t i = 1; i <= 3; ++i) {
    std::vector<app::platform::Label*> labels;
    collect_labels(items[i], labels);
    ASSERT_FALSE(labels.empty());
    titles.push_back(labels.front()->text());
  }
  EXPECT_EQ(titles[0], "Artanis") << "her name without its number: no other name draws so";
  // The number is dropped here as well, so the mark is all that tells this row from the friend's.
  EXPECT_EQ(titles[1], "Artanis (not a friend)");
  EXPECT_EQ(titles[2], "Artanis\uFFFD (not a friend)") << "the character that draws nothing, shown";

  // The lookalike's conversation shows their own presence and portrait,
  // and a reply goes to them, not to the friend.
  w.delegate->social().open_conversation(lookalike);
  EXPECT_EQ(w.social().conversation_status->text(), "Away");
  EXPECT_TRUE(w.social().conversation_status_icon->image());
  w.social().conversation_input->set_text("who are you?");
  w.delegate->social().send_conversation_message();
  auto commands = w.commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].as<ClientCommand::SendWhisper>()->peer, lookalike);
  // 400 is the stranger's own presence; 301, the friend's, would mean that the reply went by name.
  EXPECT_EQ(commands[0].as<ClientCommand::SendWhisper>()->target, WhisperTarget::Presence{400});

  // The friend's own conversation shows her presence; a reply goes to her.
  w.delegate->social().open_conversation(her);
  EXPECT_EQ(w.social().conversation_status->text(), "In Game");
  w.social().conversation_input->set_text("hi");
  w.delegate->social().send_conversation_message();
  commands = w.commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].as<ClientCommand::SendWhisper>()->peer.key, her.key);
  EXPECT_EQ(commands[0].as<ClientCommand::SendWhisper>()->target, WhisperTarget::Presence{301});

  // Someone the session knows nothing of shows so.
  w.delegate->social().open_conversation(invisible);
  // This partner carries no presence and matches neither the friend nor the channel member, so
  // there is no status to show and no icon.
  EXPECT_EQ(w.social().conversation_status->text(), "Unknown");
  EXPECT_FALSE(w.social().conversation_status_icon->image());
}

TEST(ConversationTitles, WhisperRowsStandInTheOrderOfTheirNames) {
  Social w;
  using chat::PartnerKey;
  // Identity orders accounts first, then characters, then names; the rows
  // go by the names they show.
  const chat::WhisperPartner partners[] = {
      {PartnerKey::Account{1}, "Artanis"},
      {PartnerKey::Account{2}, "Karax"},
      {PartnerKey::Character{{1, 0x5332, 1, 3}}, "Vorazun"},
      {key_of("Alarak"), "Alarak"},
      {key_of("Rohana"), "Rohana"},
  };
  // Received in identity order: Artanis, Karax, Vorazun, Alarak, Rohana. Rows left in that order
  // would put Alarak fourth, while by name he comes first.
  for (const auto& partner : partners) w.received(partner, "en taro");
  w.delegate->social().toggle_friends();
  desktop_test::settle();
  const auto items = w.items();
  ASSERT_EQ(items.size(), 1u + 5 + 1);
  std::vector<QString> shown;
  for (std::size_t i = 1; i <= 5; ++i) {
    std::vector<app::platform::Label*> labels;
    collect_labels(items[i], labels);
    ASSERT_FALSE(labels.empty());
    shown.push_back(labels.front()->text());
  }
  EXPECT_EQ(shown, (std::vector<QString>{"Alarak (not a friend)", "Artanis (not a friend)", "Karax (not a friend)",
                                         "Rohana (not a friend)", "Vorazun (not a friend)"}));
  // Each row opens its own conversation.
  for (std::size_t i = 1; i <= 5; ++i) {
    // Fetched anew in each pass, because opening and closing a conversation can replace the rows.
    auto* button = dynamic_cast<app::platform::Button*>(w.items()[i]);
    ASSERT_TRUE(button);
    // A real click, not a direct call to `open_whisper`, so that the row's own wiring is tested:
    // after sorting, each button must still lead to the partner whose name it shows.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    desktop_test::settle();
    EXPECT_EQ(w.social().conversation_name->text(), shown[i - 1]);
    w.delegate->social().close_conversation();
    desktop_test::settle();
  }
}

// Three reasons for a message not to go out: no connection, nothing but white space, and a queue
// that takes no more commands. Where there was real text, it must stay in the input for another
// try.
TEST(ConversationSend, TextStaysWhenNothingIsSent) {
  Social w;
  w.delegate->social().toggle_friends();
  w.delegate->social().open_conversation(partner_of("Ann"));
  w.model().set_stage(app::connection::ConnectionStage::Offline);
  w.social().conversation_input->set_text("wait for me");
  w.delegate->social().send_conversation_message();
  EXPECT_TRUE(w.commands().empty()) << "not connected";
  EXPECT_EQ(w.social().conversation_input->text(), "wait for me");

  w.model().set_stage(app::connection::ConnectionStage::Connected);
  w.social().conversation_input->set_text(" \t ");
  w.delegate->social().send_conversation_message();
  EXPECT_TRUE(w.commands().empty()) << "nothing but white space";

  // The network thread is gone: the send fails and the text is kept.
  w.network.commands = {};
  w.social().conversation_input->set_text("not lost");
  w.delegate->social().send_conversation_message();
  EXPECT_EQ(w.social().conversation_input->text(), "not lost");
}

}  // namespace
