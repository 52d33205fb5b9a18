// Typing end to end: the real window and its network thread against the
// local service's servers on loopback, with members talking in General.
// The user types a line at once after a step that leaves the composer
// waiting for its channel (a join, a reconnection, a sign-in), after a click
// on the transcript, while a panel covers the chat area, or into a menu of
// the window (the composer's own, the menu bar's): keys and clicks
// go to the window as a user sends them, each key stamped with the time it
// was typed (or with none, as from programs that make key events, or with
// a time that went back, as the platform's clock does when it wraps) and
// arriving when the test's clock says, a held key repeating, and a letter
// made with a dead key arrives as the platform's input method hands it over
// (the dead key pending, then the letter). The network thread's events
// reach the window one at a time, so the answers come after the typing, as
// a slow server's do.
//
// A Return sends exactly what the composer shows when it is pressed, and
// each line typed goes out as that line or not at all. A line typed while
// the chat area shows reaches the chat server whole, once, in order and in
// the channel it was typed for. Typing behind a panel changes nothing,
// whatever the panel, also right after the user's own RECONNECT, and a key
// held down there does nothing once the panel has gone; typing into a menu
// pastes, undoes or chooses nothing. Only the line such typing began is
// held, its first Return in view not acted on, when its keys there follow
// the dropped ones without a pause or a click in view (the click that
// closes the panel or the account menu is none). No line goes out with its
// beginning lost or joined to the next, a stray key behind a panel changes
// nothing later, and no join is lost or repeated. Pasted controls show and
// go as spaces, and a paste is undone alone.

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "typing_session.hpp"

namespace {

using namespace typing_test;

// What becomes of a line typed at once, Return and all.
enum class Outcome {
  // It reaches the channel it was typed for, once, as the composer showed
  // it.
  Sent,
  // Typed behind a panel: it changes nothing.
  Dropped,
  // Its Return not acted on, when the line was begun behind the panel
  // (dropped there) and finished without a pause once the chat area shows,
  // or when Return went down behind the panel: what the composer shows
  // stays there, and goes out only with a Return pressed there.
  Held,
};

// The user's steps, typing included (`typed` is what the user types at
// once, Return and all); the channel the typed line is for, and whether it
// waits for that channel's join, shown in the composer meanwhile under the
// transcript's "Joining …" line; the keys typed, when not the sequences'
// common line; the lines sent, when not those the keys make; and what a
// held line leaves in the composer, when not what was typed in view.
struct Sequence {
  const char* name;
  std::function<void(Session&, const QString& typed)> steps;
  Outcome outcome;
  ChannelKey channel = ChannelKey::public_channel(1033);
  bool waits_for_join = false;
  connection_test::SignIn sign_in{.web_challenge = false};
  QString keys = {};
  std::vector<QString> sends = {};
  QString held = {};
};

TEST(TypingEndToEnd, ALineIsSentWholeOnceOnlyFromTheComposerInView) {
  connection_test::prepare();
  const ChannelKey other = ChannelKey::public_channel(1035);
  const auto signed_in = [](Session& s) { ASSERT_TRUE(s.sign_in()); };
  // The user's steps, then the line typed at once.
  using Before = std::function<void(Session&)>;
  const auto then_typed = [](Before before) {
    return [before](Session& s, const QString& typed) {
      before(s);
      if (!testing::Test::HasFatalFailure()) s.type(typed);
    };
  };
  const Before nothing_more = [](Session&) {};
  // The user's steps, then the line's first half typed at once, behind the
  // panel, and the rest (its keys as `between` leaves them) once the chat
  // area shows.
  const auto split_by_the_panel = [&](Before before, Before between = {}) {
    return [before, between = between ? between : nothing_more](Session& s, const QString& typed) {
      before(s);
      if (testing::Test::HasFatalFailure()) return;
      s.type(typed.left(typed.size() / 2));
      between(s);
      ASSERT_TRUE(s.relay_until([&] { return s.chat_area_shown() && s.ready(); }));
      s.type(typed.mid(typed.size() / 2));
    };
  };
  // The user's steps, then one letter typed at once, no Return; the chat
  // area shows (`shown`), and a while later (or at once) the line is typed
  // there.
  const auto stray_letter = [](Before before, Before shown, bool pause = true) {
    return [before, shown, pause](Session& s, const QString& typed) {
      before(s);
      if (testing::Test::HasFatalFailure()) return;
      s.type(QStringLiteral("x"));
      shown(s);
      if (testing::Test::HasFatalFailure()) return;
      ASSERT_TRUE(s.relay_until([&] { return s.chat_area_shown() && s.ready(); }));
      if (pause) s.pause();
      s.type(typed);
    };
  };
  // The keys tell no time from here on, or a time that went back; or the
  // next key alone tells a time far back, and the one after it the
  // keyboard's time again, 30 ms later.
  const Before unstamped = [](Session& s) { s.stamped = false; };
  const Before clock_wrapped = [](Session& s) { s.key_clock = 20; };
  const Before stamped_back_and_forward = [](Session& s) { s.next_stamp = 10; };
  const auto unstamped_from = [&](Before before) {
    return [&, before](Session& s) {
      unstamped(s);
      before(s);
    };
  };
  const Before reconnected_on_the_blue_panel = [&](Session& s) {
    signed_in(s);
    s.fail_to_reconnect();
    s.press_panel_button(QStringLiteral("RECONNECT"));
  };
  // SIGN OUT in the account menu, RECONNECT, and the sign-in page, until
  // the user's SIGN IN there is taken and the page has gone; the session
  // goes on from there only as its events are relayed. The window is not
  // made active again: the keys reach it as the window under the pointer.
  const Before signed_in_again = [&](Session& s) {
    signed_in(s);
    auto& menu = s.start.delegate->account_menu();
    s.click(menu.account_button.get());
    ASSERT_TRUE(spin_until([&] { return menu.account_menu_sign_out_button->isVisible(); }, kTurns));
    s.click(menu.account_menu_sign_out_button.get());
    ASSERT_TRUE(s.relay_until([&] { return s.title() == "SIGNED OUT"; }));
    s.press_panel_button(QStringLiteral("RECONNECT"));
    ASSERT_TRUE(s.relay_until([&] { return s.submit_sign_in_page(); }));
    // The ticket went, and the window with it.
    ASSERT_TRUE(spin_until([&] { return !s.start.login()->window()->isVisible(); }, kTurns));
  };
  const Before while_signing_in = [](Session& s) {
    ASSERT_TRUE(s.relay_through("stage 1"));
    ASSERT_EQ(s.title(), "SIGNING IN");
  };
  const Before open_settings = [](Session& s) {
    s.start.delegate->settings().show_settings();
    ASSERT_TRUE(spin_until([&] { return s.panel_open(OverlayKind::Settings); }, kTurns));
  };
  const Before settings_open = [&](Session& s) {
    signed_in(s);
    open_settings(s);
  };
  const Before settings_closed = [](Session& s) { s.start.delegate->settings().close_settings(); };
  // The account menu, opened with the account button: it covers the window
  // with its backdrop, though no panel is open.
  const Before account_menu_open = [&](Session& s) {
    signed_in(s);
    auto& menu = s.start.delegate->account_menu();
    s.click(menu.account_button.get());
    ASSERT_TRUE(spin_until([&] { return menu.account_menu_sign_out_button->isVisible(); }, kTurns));
  };
  // Pastes of line breaks, a tab and other controls, each with its Return;
  // each line shows as what it holds. Then an input method's text with half
  // a surrogate pair in it.
  const auto pasted_lines = [](Session& s, const QString&) {
    ASSERT_TRUE(s.sign_in());
    for (const QString& clip : {QStringLiteral("a\nb"), QStringLiteral("c\r\nd"), QStringLiteral("e\tf"),
                                QStringLiteral("\r\ng\t\n"), QStringLiteral("x\x7Fy\u009Bz")}) {
      s.paste(clip);
      const QString shown = s.chat().composer->line_edit()->displayText();
      EXPECT_EQ(s.chat().composer->text().toStdString(), shown.toStdString()) << "the text is what shows";
      EXPECT_EQ(shown.simplified().size(), shown.trimmed().size()) << "one space where the line broke";
      s.type("\n");
    }
    s.compose(QStringLiteral("ok") + QChar(0xD83D));
    s.type("\n");
  };
  // The menus of the window: the composer's own, the menu bar's Edit menu,
  // each closed with Escape.
  const Before composer_menu_open = [&](Session& s) {
    signed_in(s);
    s.open_composer_menu();
  };
  const Before edit_menu_open = [&](Session& s) {
    signed_in(s);
    s.open_bar_menu(QStringLiteral("Edit"));
  };
  const Before escape = [](Session& s) {
    s.key(Qt::Key_Escape, QStringLiteral("\x1b"));
    ASSERT_TRUE(spin_until([] { return Session::open_menu() == nullptr; }, kTurns));
  };
  const Before account_button_clicked = [](Session& s) {
    auto& menu = s.start.delegate->account_menu();
    s.click(menu.account_button.get());
    ASSERT_TRUE(spin_until([&] { return !menu.shown(); }, kTurns));
  };
  const QString begun_behind = QStringLiteral("hello world typed\n");
  const Before done_clicked = [](Session& s) {
    s.click(s.button_in(s.panel(OverlayKind::Settings), QStringLiteral("DONE")));
  };
  const Before social_open = [&](Session& s) {
    signed_in(s);
    s.start.delegate->social().toggle_friends();
    ASSERT_TRUE(spin_until([&] { return s.panel_open(OverlayKind::Friends); }, kTurns));
  };
  const Before social_closed = [](Session& s) { s.start.delegate->social().toggle_friends(); };
  // The line typed in view, then Settings open, Return pressed and held
  // there, DONE clicked, and Return repeating once the chat area shows.
  const auto return_held_through_done = [&](Session::Repeats repeats) {
    return [&, repeats](Session& s, const QString& typed) {
      signed_in(s);
      s.type(typed);
      open_settings(s);
      if (testing::Test::HasFatalFailure()) return;
      s.key(Qt::Key_Return, QStringLiteral("\r"), QEvent::KeyPress);
      done_clicked(s);
      ASSERT_TRUE(s.relay_until([&] { return s.chat_area_shown() && s.ready(); }));
      for (int i = 0; i < 5; ++i) s.repeat(Qt::Key_Return, QStringLiteral("\r"), repeats);
      s.key(Qt::Key_Return, QStringLiteral("\r"), QEvent::KeyRelease);
    };
  };
  // A dead-key letter, Backspace, Delete and the arrows among the keys.
  const QString edited = QStringLiteral("caf\u00e9 hellp\bo world!!\u2190\x7f\u2192\n");
  const Sequence sequences[] = {
      {"while SIGNING IN shows", then_typed(while_signing_in), Outcome::Dropped},
      {"while SIGNING IN shows, then CANCEL and RECONNECT",
       [&](Session& s, const QString& typed) {
         while_signing_in(s);
         s.type(typed);
         s.press_panel_button(QStringLiteral("CANCEL"));
         s.press_panel_button(QStringLiteral("RECONNECT"));
       },
       Outcome::Dropped},
      {"right after CANCEL and RECONNECT while signing in", then_typed([&](Session& s) {
         while_signing_in(s);
         s.press_panel_button(QStringLiteral("CANCEL"));
         s.press_panel_button(QStringLiteral("RECONNECT"));
       }),
       Outcome::Dropped},
      {"while SIGNING IN shows, finished once the chat shows", split_by_the_panel(while_signing_in), Outcome::Held},
      {"a letter while SIGNING IN shows, then a line a while after the chat shows",
       stray_letter(while_signing_in, nothing_more), Outcome::Sent},
      {"a letter behind Settings, then a line a while after it closed", stray_letter(settings_open, settings_closed),
       Outcome::Sent},
      {"a letter behind SOCIAL, then a line a while after it closed", stray_letter(social_open, social_closed),
       Outcome::Sent},
      {.name = "a letter behind Settings, then two lines at once after a click on DONE: the first held, the next in "
               "its place",
       .steps = stray_letter(settings_open, done_clicked, false),
       .outcome = Outcome::Sent,
       .keys = QStringLiteral("one\ntwo\n"),
       .sends = {QStringLiteral("two")}},
      {"a letter behind Settings in keys that tell no time, then a line a while after it closed",
       stray_letter(unstamped_from(settings_open), settings_closed), Outcome::Sent},
      {"while SIGNING IN shows, finished once the chat shows in keys that tell no time",
       split_by_the_panel(while_signing_in, unstamped), Outcome::Held},
      {"while SIGNING IN shows, finished once the chat shows in keys whose time went back",
       split_by_the_panel(while_signing_in, clock_wrapped), Outcome::Held},
      {.name = "while SIGNING IN shows, finished once the chat shows, and the next line at once",
       .steps = split_by_the_panel(while_signing_in),
       .outcome = Outcome::Sent,
       .keys = QStringLiteral("begun in a hurry\nnext\n"),
       .sends = {QStringLiteral("next")}},
      {.name = "a line in the composer, Return held down from behind Settings until after Done",
       .steps = return_held_through_done(Session::Repeats::Marked),
       .outcome = Outcome::Held,
       .keys = QStringLiteral("a draft"),
       .held = QStringLiteral("a draft")},
      {.name = "the same, its repeats unmarked",
       .steps = return_held_through_done(Session::Repeats::Unmarked),
       .outcome = Outcome::Held,
       .keys = QStringLiteral("a draft"),
       .held = QStringLiteral("a draft")},
      {.name = "the same, its repeats told only as presses of a key still down",
       .steps = return_held_through_done(Session::Repeats::PressesOnly),
       .outcome = Outcome::Held,
       .keys = QStringLiteral("a draft"),
       .held = QStringLiteral("a draft")},
      {"right after a sign-in, while CONNECTED shows", then_typed([](Session& s) {
         ASSERT_TRUE(s.relay_through("stage 5"));
         ASSERT_TRUE(s.panel_open(OverlayKind::Connection));
       }),
       Outcome::Dropped},
      {"right after RECONNECT on the warning", then_typed([&](Session& s) {
         signed_in(s);
         s.services.chat.drop_connections();
         ASSERT_TRUE(s.relay_until([&] { return s.panel_open(OverlayKind::DisconnectWarning); }));
         s.click(s.button_in(s.panel(OverlayKind::DisconnectWarning), QStringLiteral("RECONNECT")));
       }),
       Outcome::Dropped},
      {.name = "right after RECONNECT on the blue panel, editing",
       .steps = then_typed(reconnected_on_the_blue_panel),
       .outcome = Outcome::Dropped,
       .keys = edited},
      {.name = "right after RECONNECT on the blue panel, editing, finished once the chat shows",
       .steps = split_by_the_panel(reconnected_on_the_blue_panel),
       .outcome = Outcome::Held,
       .keys = edited},
      {.name = "right after SIGN OUT, RECONNECT and the sign-in page",
       .steps = then_typed(signed_in_again),
       .outcome = Outcome::Dropped,
       .sign_in = {.web_challenge = true}},
      {.name = "right after SIGN OUT, RECONNECT and the sign-in page, finished once the chat shows",
       .steps = split_by_the_panel(signed_in_again),
       .outcome = Outcome::Held,
       .sign_in = {.web_challenge = true}},
      {"right after JOIN in the join dialog", then_typed([&](Session& s) {
         signed_in(s);
         s.open_join_dialog("1035");
         s.click(s.button_in(s.panel(OverlayKind::Join), QStringLiteral("JOIN")));
       }),
       Outcome::Sent, other, true},
      {"right after Return in the join dialog", then_typed([&](Session& s) {
         signed_in(s);
         s.open_join_dialog("1035\n");
       }),
       Outcome::Sent, other, true},
      {"right after /join in the composer", then_typed([&](Session& s) {
         signed_in(s);
         s.type("/join 1035\n");
       }),
       Outcome::Sent, other, true},
      {"right after a click on the transcript", then_typed([&](Session& s) {
         signed_in(s);
         s.click(s.chat().transcript.get());
         ASSERT_NE(QGuiApplication::focusObject(), s.chat().composer->line_edit());
       }),
       Outcome::Sent},
      {.name = "in view, editing", .steps = then_typed(signed_in), .outcome = Outcome::Sent, .keys = edited},
      {"while SIGNING IN shows, finished once the chat shows in keys whose stamp steps back and forward",
       split_by_the_panel(while_signing_in, stamped_back_and_forward), Outcome::Held},
      {"over the open account menu, its Escape, more keys and a paste, then the menu closed",
       [&](Session& s, const QString& typed) {
         account_menu_open(s);
         if (testing::Test::HasFatalFailure()) return;
         auto& menu = s.start.delegate->account_menu();
         s.type(typed);
         s.key(Qt::Key_Escape, QStringLiteral("\x1b"));
         ASSERT_TRUE(menu.shown()) << "Escape leaves the menu open";
         s.type(QStringLiteral("s\n"));
         s.paste(QStringLiteral("pasted"));
         s.key(Qt::Key_Return, QStringLiteral("\r"));
         EXPECT_EQ(s.chat().composer->text().toStdString(), "") << "nothing reached the composer";
         // A click outside the menu closes it and reaches nothing else.
         s.click(s.chat().transcript.get());
         ASSERT_TRUE(spin_until([&] { return !menu.shown(); }, kTurns));
       },
       Outcome::Dropped},
      {.name = "pastes of line breaks, a tab and controls, and an input method's half surrogate pair",
       .steps = pasted_lines,
       .outcome = Outcome::Sent,
       .sends = {QStringLiteral("a b"), QStringLiteral("c d"), QStringLiteral("e f"), QStringLiteral("g"),
                 QStringLiteral("x y z"), QStringLiteral("ok\uFFFD")}},
      {.name = "a paste undone with Ctrl+Z, what was typed before it kept",
       .steps =
           [&](Session& s, const QString&) {
             signed_in(s);
             s.type(QStringLiteral("abc"));
             s.paste(QStringLiteral("de"));
             s.send(Qt::Key_Z, QStringLiteral("\x1a"), {QEvent::KeyPress, QEvent::KeyRelease}, false,
                    Qt::ControlModifier);
             s.type(QStringLiteral("\n"));
           },
       .outcome = Outcome::Sent,
       .sends = {QStringLiteral("abc")}},
      {.name = "the composer's own menu typed into: its letters paste nothing",
       .steps =
           [&](Session& s, const QString& typed) {
             QGuiApplication::clipboard()->setText(QStringLiteral("SECRET-CLIPBOARD"));
             composer_menu_open(s);
             if (testing::Test::HasFatalFailure()) return;
             s.type(typed);
             escape(s);
           },
       .outcome = Outcome::Dropped,
       .keys = QStringLiteral("can you paste it\n")},
      {.name = "a draft erased, then the composer's own menu typed into: its letters undo nothing",
       .steps =
           [&](Session& s, const QString& typed) {
             signed_in(s);
             s.type(QStringLiteral("old draft") + QString(9, u'\b'));
             s.open_composer_menu();
             s.type(typed);
             escape(s);
           },
       .outcome = Outcome::Dropped,
       .keys = QStringLiteral("sure thing\n")},
      {.name = "a line begun in the composer's own menu, finished at once after Escape",
       .steps = split_by_the_panel(composer_menu_open, escape),
       .outcome = Outcome::Held,
       .keys = begun_behind},
      {"a line begun in the composer's own menu with dead keys, finished at once after Escape",
       split_by_the_panel(composer_menu_open, escape), Outcome::Held},
      {.name = "a line begun in the menu bar's Edit menu, finished at once after Escape",
       .steps = split_by_the_panel(edit_menu_open, escape),
       .outcome = Outcome::Held,
       .keys = begun_behind},
      {.name = "a line begun behind Settings, finished at once after a click on DONE",
       .steps = split_by_the_panel(settings_open, done_clicked),
       .outcome = Outcome::Held,
       .keys = begun_behind},
      {.name = "a line begun behind Settings, finished through a 3 s busy frame in keys that tell no time",
       .steps =
           [&](Session& s, const QString& typed) {
             unstamped(s);
             settings_open(s);
             if (testing::Test::HasFatalFailure()) return;
             s.type(typed.left(typed.size() / 2));
             settings_closed(s);
             ASSERT_TRUE(s.relay_until([&] { return s.chat_area_shown() && s.ready(); }));
             Session::idle();
             s.typed_while_busy(typed.mid(typed.size() / 2), 3000);
           },
       .outcome = Outcome::Held,
       .keys = begun_behind},
      {.name = "a line begun over the account menu, finished at once after a click on its button",
       .steps = split_by_the_panel(account_menu_open, account_button_clicked),
       .outcome = Outcome::Held,
       .keys = begun_behind},
  };
  // Its first letter made with a dead key.
  const QString line = QStringLiteral("\u00e9t\u00e9 typed at once\n");
  const std::vector<std::string> none;
  for (const Sequence& sequence : sequences) {
    SCOPED_TRACE(sequence.name);
    Session s(sequence.sign_in);
    const QString keys = sequence.keys.isEmpty() ? line : sequence.keys;
    sequence.steps(s, keys);
    if (testing::Test::HasFatalFailure()) return;
    if (sequence.waits_for_join) {
      EXPECT_EQ(s.chat().composer->text(), Session::shown(keys));
      EXPECT_TRUE(s.chat().transcript->plain_text().contains(QStringLiteral("Joining Public 1035\u2026")))
          << s.chat().transcript->plain_text().toStdString();
    }
    // What stays in view when the line's beginning fell behind the panel.
    const QString held = sequence.held.isEmpty() ? Session::shown(keys.mid(keys.size() / 2)) : sequence.held;
    std::vector<std::string> expected;
    if (sequence.outcome == Outcome::Held) {
      expected.push_back(Session::said(held.trimmed().toStdString(), sequence.channel));
    } else {
      for (const QString& sent : sequence.sends.empty() ? Session::lines(keys) : sequence.sends)
        expected.push_back(Session::said(sent.trimmed().toStdString(), sequence.channel));
    }
    if (sequence.outcome == Outcome::Sent) {
      // Every line, or one that differs from what was typed.
      const auto all_or_wrong = [&] {
        const std::vector<std::string> m = s.messages();
        return m.size() >= expected.size() || !std::equal(m.begin(), m.end(), expected.begin());
      };
      if (!s.relay_until([&] { return !s.messages().empty() && all_or_wrong() && s.ready(); })) {
        ADD_FAILURE() << "not sent; the composer holds \"" << s.chat().composer->text().toStdString() << "\"";
        continue;
      }
    } else {
      ASSERT_TRUE(s.relay_until([&] { return s.ready(); }));
      s.relay_on();
      EXPECT_EQ(s.messages(), none) << "sent unseen";
      if (sequence.outcome == Outcome::Dropped) {
        EXPECT_EQ(s.chat().composer->text().toStdString(), "");
      } else {
        EXPECT_EQ(s.chat().composer->text().toStdString(), held.toStdString()) << "never sent cut";
        s.type("\n");
        EXPECT_TRUE(s.relay_until([&] { return !s.messages().empty(); })) << "the Return in view sends it";
      }
    }
    s.relay_on();
    EXPECT_EQ(s.messages(), sequence.outcome == Outcome::Dropped ? none : expected);
    EXPECT_EQ(s.joins(other), sequence.channel == other ? 1u : 0u) << "the join asked for, once";
    EXPECT_TRUE(s.chat().composer->text().isEmpty()) << s.chat().composer->text().toStdString();
    EXPECT_TRUE(s.services.chat.failures().empty());
  }
}

// A field of a panel (a conversation's, the join dialog's) as the composer:
// a line begun at its own menu, the menu closed with Escape and the line
// finished there at once, is held in it, shown and selected, rather than
// whispered or joined with its beginning lost; a Return in view then takes
// it.
TEST(TypingEndToEnd, ALineBegunAtAPanelFieldsMenuIsHeldInTheField) {
  connection_test::prepare();
  struct Field {
    const char* name;
    // Opens the panel, its field holding the keyboard.
    std::function<void(Session&)> open;
    // What the chat server took from the field: whispers, or the channels
    // joined.
    std::function<std::vector<std::string>(const Session&)> taken;
    QString typed;
    std::vector<std::string> taken_after_return;
  };
  const Field fields[] = {
      {"a friend's conversation",
       [](Session& s) {
         s.services.chat.push(local_service::Simulation(1, local_service::simulated_world(12)).presences());
         s.services.chat.push(local_service::Simulation::friends_list());
         s.click(s.button_in(s.chat().chat_chrome.get(), QStringLiteral("Friends and private messages")));
         View* friends = s.panel(OverlayKind::Friends);
         ASSERT_TRUE(s.relay_until([&] {
           return !friends->hidden() && s.button_in(friends, QStringLiteral("Click to write a private message"));
         }));
         s.click(s.button_in(friends, QStringLiteral("Click to write a private message")));
       },
       [](const Session& s) {
         std::vector<std::string> out;
         for (const auto& r : s.services.chat.requests())
           if (r.whisper) out.push_back(r.whisper->text);
         return out;
       },
       QStringLiteral("hello world typed\n"),
       {"ld typed"}},
      {"the join dialog",
       [](Session& s) {
         s.click(s.join_button());
         ASSERT_TRUE(spin_until([&] { return s.panel_open(OverlayKind::Join); }, kTurns));
       },
       [](const Session& s) {
         std::vector<std::string> out;
         for (const auto& r : s.services.chat.requests())
           if (r.join) out.push_back(std::to_string(peers::channel_key(*r.join).number));
         return out;
       },
       QStringLiteral("1035\n"),
       {"35"}},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    Session s;
    ASSERT_TRUE(s.sign_in());
    f.open(s);
    if (testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(spin_until([] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }, kTurns));
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(field, s.chat().composer->line_edit());
    const std::vector<std::string> before = f.taken(s);
    QGuiApplication::clipboard()->setText(QStringLiteral("SECRET-CLIPBOARD"));
    s.type_at_field_menu(field, f.typed.left(f.typed.size() / 2));
    if (testing::Test::HasFatalFailure()) return;
    s.type(f.typed.mid(f.typed.size() / 2));
    s.relay_on();
    EXPECT_EQ(f.taken(s), before) << "taken with its beginning lost";
    EXPECT_EQ(field->text(), Session::shown(f.typed.mid(f.typed.size() / 2)));
    EXPECT_EQ(field->selectedText(), field->text()) << "held, selected";
    s.pause();
    s.type(QStringLiteral("\n"));
    std::vector<std::string> after = before;
    after.insert(after.end(), f.taken_after_return.begin(), f.taken_after_return.end());
    EXPECT_TRUE(s.relay_until([&] { return f.taken(s) == after; })) << "the Return in view takes it";
    EXPECT_EQ(s.messages(), std::vector<std::string>{});
  }
}

}  // namespace
