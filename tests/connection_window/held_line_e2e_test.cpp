// Held lines end to end, in the launched window against the local service:
// a line begun where the user could not see the field (at a menu, at the
// About box) and finished at once has its Return held, and stays shown in
// the field it was typed into, for the conversation or tab it was typed
// for. It never shows, to be sent, in another partner's conversation or
// another tab, it stays held while the keyboard is elsewhere, and the next
// line typed takes its place; a click in the field takes it up again. What
// is typed at the friends list goes in no conversation's field. At a
// menu, once letters were typed, no key but an arrow moves to an item, a
// click on the open menu's own title is no look at the field, and after
// Escape at a menu of the bar the typing goes to the field. An input
// method's letter dropped at a menu leaves nothing of its composition
// drawn, and a paste into a field just erased is undone alone.

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "typing_session.hpp"

namespace {

using namespace typing_test;

const QString kClipboard = QStringLiteral("SECRET-CLIPBOARD");

// The field that holds the keyboard, once one does.
QLineEdit* focused_field() {
  QLineEdit* field = nullptr;
  EXPECT_TRUE(spin_until([&] { return (field = qobject_cast<QLineEdit*>(QApplication::focusWidget())); }, kTurns));
  return field;
}

// A line begun at `field`'s own menu ("hello wor"), the menu closed with
// Escape and the line finished at once ("ld cased" and Return): held,
// shown and selected in the field.
void hold_line_in(Session& s, QLineEdit* field) {
  s.type_at_field_menu(field, QStringLiteral("hello wor"));
  if (testing::Test::HasFatalFailure()) return;
  s.type(QStringLiteral("ld cased\n"));
  ASSERT_EQ(field->text().toStdString(), "ld cased") << "held in view";
  ASSERT_EQ(field->selectedText(), field->text()) << "held, selected";
}

// The field shows the held line, marked as held.
void expect_held(QLineEdit* field) {
  EXPECT_EQ(field->text().toStdString(), "ld cased");
  EXPECT_EQ(field->selectedText(), field->text()) << "shown held";
}

// ---- Conversations ----

// The whispers the chat server took: each text with whom it went to.
std::vector<std::pair<std::string, std::string>> whispers(const Session& s) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& r : s.services.chat.requests())
    if (r.whisper)
      out.emplace_back(r.whisper->text, std::to_string(r.whisper->tag) + ":" + std::to_string(r.whisper->id) + ":" +
                                            r.whisper->name.name);
  return out;
}

View* friends_panel(Session& s) { return s.panel(OverlayKind::Friends); }

// The friends panel, open on its list with the friends listed.
void open_friends(Session& s) {
  s.services.chat.push(local_service::Simulation(1, local_service::simulated_world(12)).presences());
  s.services.chat.push(local_service::Simulation::friends_list());
  s.click(s.button_in(s.chat().chat_chrome.get(), QStringLiteral("Friends and private messages")));
  ASSERT_TRUE(s.relay_until([&] {
    return !friends_panel(s)->hidden() &&
           s.button_in(friends_panel(s), QStringLiteral("Click to write a private message"));
  }));
}

// The panel's track has slid to `x` (0 its list, -400 a conversation).
bool slid_to(Session& s, double x) { return s.start.delegate->social().friends_track->frame().x == x; }

// `root`'s friend row that names `name`.
PointerButton* friend_row(View* root, const QString& name) {
  for (View* v : root->subviews()) {
    if (auto* row = dynamic_cast<PointerButton*>(v);
        row && row->isVisible() && row->toolTip() == QStringLiteral("Click to write a private message"))
      for (View* inside : row->subviews())
        if (auto* label = dynamic_cast<app::platform::Label*>(inside); label && label->text() == name) return row;
    if (PointerButton* found = friend_row(v, name)) return found;
  }
  return nullptr;
}

// A click on the friend's row opens the conversation with them, its field
// holding the keyboard.
void open_conversation(Session& s, const QString& name) {
  PointerButton* row = nullptr;
  ASSERT_TRUE(s.relay_until([&] { return (row = friend_row(friends_panel(s), name)); })) << name.toStdString();
  s.click(row);
  QLineEdit* field = s.start.delegate->social().conversation_input->line_edit();
  ASSERT_TRUE(spin_until([&] { return QApplication::focusWidget() == field && slid_to(s, -400); }, kTurns));
}

void back_to_the_list(Session& s) {
  s.click(s.button_in(friends_panel(s), QStringLiteral("Back to the friends list")));
  ASSERT_TRUE(spin_until([&] { return slid_to(s, 0); }, kTurns));
}

// Signed in, the friends panel open on Artanis's conversation.
void in_artanis_conversation(Session& s) {
  ASSERT_TRUE(s.sign_in());
  open_friends(s);
  if (testing::Test::HasFatalFailure()) return;
  open_conversation(s, QStringLiteral("Artanis"));
}

TEST(HeldLineEndToEnd, AHeldLineStaysWithTheConversationItWasTypedFor) {
  connection_test::prepare();
  Session s;
  in_artanis_conversation(s);
  if (testing::Test::HasFatalFailure()) return;
  QLineEdit* field = s.start.delegate->social().conversation_input->line_edit();
  hold_line_in(s, field);
  if (testing::Test::HasFatalFailure()) return;

  // Fenix's conversation: the line is not there, and neither a bare Return
  // nor the next line sends it to him.
  back_to_the_list(s);
  open_conversation(s, QStringLiteral("Fenix"));
  if (testing::Test::HasFatalFailure()) return;
  EXPECT_EQ(field->text().toStdString(), "") << "carried to another partner";
  s.type(QStringLiteral("\nhi\n"));
  ASSERT_TRUE(s.relay_until([&] { return !whispers(s).empty(); }));

  // Back in Artanis's, the line waits there, held; a Return in view sends
  // it to him.
  back_to_the_list(s);
  open_conversation(s, QStringLiteral("Artanis"));
  if (testing::Test::HasFatalFailure()) return;
  expect_held(field);
  s.pause();
  s.type(QStringLiteral("\n"));
  ASSERT_TRUE(s.relay_until([&] { return whispers(s).size() >= 2; }));
  s.relay_on();
  const auto sent = whispers(s);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].first, "hi");
  EXPECT_EQ(sent[1].first, "ld cased");
  EXPECT_NE(sent[0].second, sent[1].second) << "each to the partner it was typed for";
  EXPECT_EQ(s.messages(), std::vector<std::string>{});
}

// Back on the friends list, the message field has slid away with its
// conversation: a line typed there goes in no conversation's field, to be
// sent to whoever's opens next.
TEST(HeldLineEndToEnd, ALineTypedAtTheFriendsListGoesToNoConversation) {
  connection_test::prepare();
  Session s;
  in_artanis_conversation(s);
  if (testing::Test::HasFatalFailure()) return;
  back_to_the_list(s);
  s.pause();
  s.type(QStringLiteral("typed at the list\n"));
  open_conversation(s, QStringLiteral("Fenix"));
  if (testing::Test::HasFatalFailure()) return;
  EXPECT_EQ(s.start.delegate->social().conversation_input->text().toStdString(), "");
  s.type(QStringLiteral("\n"));
  s.relay_on();
  EXPECT_TRUE(whispers(s).empty());
  EXPECT_EQ(s.messages(), std::vector<std::string>{});
}

// ---- Channel tabs ----

// The tab strip's button of the tab whose title begins with `title`.
PointerButton* tab_button(Session& s, const QString& title) {
  for (const auto& v : s.chat().tab_bar_views())
    if (auto* b = dynamic_cast<PointerButton*>(v.data()); b && b->title().startsWith(title)) return b;
  return nullptr;
}

// A click on the tab once no panel is up, until the composer takes its
// typing.
void select_tab(Session& s, const QString& title) {
  PointerButton* button = nullptr;
  ASSERT_TRUE(
      s.relay_until([&] { return !s.start.delegate->overlays().any_visible() && (button = tab_button(s, title)); }));
  s.click(button);
  ASSERT_TRUE(s.relay_until([&] {
    const auto tabs = s.start.delegate->model().tabs();
    const std::size_t current = s.start.delegate->model().current_tab();
    return current < tabs->size() && QString::fromStdString((*tabs)[current].name).toUpper().startsWith(title) &&
           s.ready();
  }));
}

TEST(HeldLineEndToEnd, AHeldLineStaysWithTheTabItWasTypedFor) {
  connection_test::prepare();
  Session s;
  ASSERT_TRUE(s.sign_in());
  s.open_join_dialog(QStringLiteral("1035\n"));
  select_tab(s, QStringLiteral("GENERAL"));
  if (testing::Test::HasFatalFailure()) return;
  QLineEdit* composer = s.chat().composer->line_edit();
  hold_line_in(s, composer);
  if (testing::Test::HasFatalFailure()) return;

  select_tab(s, QStringLiteral("PUBLIC 1035"));
  if (testing::Test::HasFatalFailure()) return;
  EXPECT_EQ(composer->text().toStdString(), "") << "carried to another tab";
  s.type(QStringLiteral("\nhi\n"));
  ASSERT_TRUE(s.relay_until([&] { return !s.messages().empty(); }));

  select_tab(s, QStringLiteral("GENERAL"));
  if (testing::Test::HasFatalFailure()) return;
  expect_held(composer);
  s.pause();
  s.type(QStringLiteral("\n"));
  ASSERT_TRUE(s.relay_until([&] { return s.messages().size() >= 2; }));
  s.relay_on();
  EXPECT_EQ(s.messages(), (std::vector<std::string>{"hi in 1035", "ld cased in 1033"}));
}

// ---- The keyboard elsewhere ----

// With a line held in the composer, the keyboard goes elsewhere and comes
// back: the line stays held, and the next line takes its place. A click in
// the composer instead takes the held line up again, and the line typed at
// once goes with its first Return.
TEST(HeldLineEndToEnd, TheNextLineTakesTheHeldLinesPlaceWhereverTheKeyboardWentMeanwhile) {
  connection_test::prepare();
  struct Case {
    const char* name;
    std::function<void(Session&)> meanwhile;
    QString typed;
    std::string sent;
  };
  const Case cases[] = {
      {"a click on the transcript, and a pause",
       [](Session& s) {
         s.click(s.chat().transcript.get());
         ASSERT_NE(QApplication::focusWidget(), s.chat().composer->line_edit());
         s.pause();
       },
       QStringLiteral("next line\n"), "next line in 1033"},
      {"Settings opened and closed with DONE, and a pause",
       [](Session& s) {
         s.start.delegate->settings().show_settings();
         ASSERT_TRUE(spin_until([&] { return s.panel_open(OverlayKind::Settings); }, kTurns));
         s.click(s.button_in(s.panel(OverlayKind::Settings), QStringLiteral("DONE")));
         ASSERT_TRUE(s.relay_until([&] { return s.chat_area_shown() && s.ready(); }));
         s.pause();
       },
       QStringLiteral("next line\n"), "next line in 1033"},
      {"a click in the composer, and the line typed at once", [](Session& s) { s.click(s.chat().composer.get()); },
       QStringLiteral(" now\n"), "ld cased now in 1033"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    ASSERT_TRUE(s.sign_in());
    hold_line_in(s, s.chat().composer->line_edit());
    if (testing::Test::HasFatalFailure()) return;
    c.meanwhile(s);
    if (testing::Test::HasFatalFailure()) return;
    s.type(c.typed);
    ASSERT_TRUE(s.relay_until([&] { return !s.messages().empty(); })) << s.chat().composer->text().toStdString();
    s.relay_on();
    EXPECT_EQ(s.messages(), std::vector<std::string>{c.sent});
  }
}

// ---- Menus and the About box ----

// Letters typed at a field's own menu, then Tab and Return: Tab moves to no
// item, so the Return chooses none (the first is Paste).
TEST(HeldLineEndToEnd, AtAFieldsMenuTabAndReturnAfterLettersChooseNothing) {
  connection_test::prepare();
  struct Field {
    const char* name;
    // The panel of the field, when not the chat area, opened; the field
    // holds the keyboard.
    std::function<void(Session&)> open;
    QString typed;
  };
  const Field fields[] = {
      {"the composer", [](Session&) {}, QStringLiteral("thanks kar\t\n")},
      {"the join dialog's field",
       [](Session& s) {
         s.click(s.join_button());
         ASSERT_TRUE(spin_until([&] { return s.panel_open(OverlayKind::Join); }, kTurns));
       },
       QStringLiteral("gen\t\n")},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    Session s;
    ASSERT_TRUE(s.sign_in());
    f.open(s);
    if (testing::Test::HasFatalFailure()) return;
    QLineEdit* field = focused_field();
    ASSERT_NE(field, nullptr);
    QGuiApplication::clipboard()->setText(kClipboard);
    s.type_at_field_menu(field, f.typed);
    if (testing::Test::HasFatalFailure()) return;
    s.relay_on();
    EXPECT_EQ(field->text().toStdString(), "") << "the menu chose an item";
    std::size_t searches = 0;
    for (const auto& r : s.services.chat.requests()) searches += r.name == "club-search";
    EXPECT_EQ(searches, 0u);
    EXPECT_EQ(s.messages(), std::vector<std::string>{});
  }
}

// A line begun at a menu of the menu bar, the menu closed with a click on
// its own title and the line finished at once: held, as after Escape.
TEST(HeldLineEndToEnd, AClickOnTheOpenMenusTitleIsNoLookAtTheComposer) {
  connection_test::prepare();
  for (const QString& title : {QStringLiteral("Edit"), QStringLiteral("Valtrice")}) {
    SCOPED_TRACE(title.toStdString());
    Session s;
    ASSERT_TRUE(s.sign_in());
    s.open_bar_menu(title);
    if (testing::Test::HasFatalFailure()) return;
    s.type(QStringLiteral("hello wor"));
    s.click_bar_title(title);
    ASSERT_TRUE(spin_until([] { return Session::open_menu() == nullptr; }, kTurns));
    s.type(QStringLiteral("ld cased\n"));
    s.relay_on();
    EXPECT_EQ(s.messages(), std::vector<std::string>{}) << "sent with its beginning lost";
    expect_held(s.chat().composer->line_edit());
    s.pause();
    s.type(QStringLiteral("\n"));
    EXPECT_TRUE(s.relay_until([&] { return s.messages() == std::vector<std::string>{"ld cased in 1033"}; }));
  }
}

// A panel's field holds the keyboard (a conversation's, the join
// dialog's) and a menu of the menu bar closes with Escape, which leaves
// the bar holding the keyboard: a line begun at the menu and finished at
// once is held in the field, as in the composer, and its Return opens no
// menu; a line typed there a while later goes in the field.
TEST(HeldLineEndToEnd, AfterEscapeAtAMenuBarMenuThePanelsFieldTakesTheTyping) {
  connection_test::prepare();
  struct Field {
    const char* name;
    // Opens the panel, its field holding the keyboard.
    std::function<void(Session&)> open;
  };
  const Field fields[] = {
      {"a conversation's field", [](Session& s) { in_artanis_conversation(s); }},
      {"the join dialog's field",
       [](Session& s) {
         ASSERT_TRUE(s.sign_in());
         s.click(s.join_button());
         ASSERT_TRUE(spin_until([&] { return s.panel_open(OverlayKind::Join); }, kTurns));
       }},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    Session s;
    f.open(s);
    if (testing::Test::HasFatalFailure()) return;
    QLineEdit* field = focused_field();
    ASSERT_NE(field, nullptr);
    // `typed` at the Edit menu, closed with Escape.
    const auto at_the_menu = [&](const QString& typed) {
      s.open_bar_menu(QStringLiteral("Edit"));
      if (testing::Test::HasFatalFailure()) return;
      s.type(typed);
      s.key(Qt::Key_Escape, QStringLiteral("\x1b"));
      ASSERT_TRUE(spin_until([] { return Session::open_menu() == nullptr; }, kTurns));
    };
    at_the_menu(QStringLiteral("hello wor"));
    if (testing::Test::HasFatalFailure()) return;
    s.type(QStringLiteral("ld cased\n"));
    s.relay_on();
    EXPECT_EQ(Session::open_menu(), nullptr) << "the Return opened the menu again";
    expect_held(field);

    at_the_menu({});
    if (testing::Test::HasFatalFailure()) return;
    s.pause();
    s.type(QStringLiteral("next"));
    EXPECT_EQ(field->text().toStdString(), "next");
    EXPECT_TRUE(whispers(s).empty());
    EXPECT_EQ(s.messages(), std::vector<std::string>{});
  }
}

// "About Valtrice" chosen with the menu's own keys; the user types a line
// at the box, whose space would press OK, closes it with Escape and
// finishes the line at once: the box took none of it, and the Return is
// held.
TEST(HeldLineEndToEnd, TypingAtTheAboutBoxActsOnNothing) {
  connection_test::prepare();
  Session s;
  ASSERT_TRUE(s.sign_in());
  s.open_bar_menu(QStringLiteral("Valtrice"));
  if (testing::Test::HasFatalFailure()) return;
  // The box runs a loop of its own until it closes: the typing at it runs
  // there.
  bool typed_there = false;
  bool open_after_typing = false;
  QTimer at_the_box;
  QObject::connect(&at_the_box, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || typed_there) return;
    typed_there = true;
    s.typing_at = box->windowHandle();
    s.type(QStringLiteral("hello wor"));
    open_after_typing = box->isVisible();
    s.key(Qt::Key_Escape, QStringLiteral("\x1b"));
    s.typing_at = nullptr;
  });
  at_the_box.start(10);
  s.key(Qt::Key_Down);
  s.key(Qt::Key_Return, QStringLiteral("\r"));
  ASSERT_TRUE(spin_until([&] { return typed_there && !QApplication::activeModalWidget(); }, kTurns));
  at_the_box.stop();
  EXPECT_TRUE(open_after_typing) << "the typing pressed OK";
  s.type(QStringLiteral("ld cased\n"));
  s.relay_on();
  EXPECT_EQ(s.messages(), std::vector<std::string>{}) << "sent with its beginning lost";
  expect_held(s.chat().composer->line_edit());
}

// A dead key pending in the composer, then the menu bar's Edit menu opened
// and the letter composed there: the letter lands nowhere, and nothing of
// its composition stays drawn in the composer.
TEST(HeldLineEndToEnd, ALetterComposedAtAMenuBarMenuLeavesNoCompositionDrawn) {
  connection_test::prepare();
  Session s;
  ASSERT_TRUE(s.sign_in());
  s.type(QStringLiteral("abc"));
  app::platform::CaretLineEdit* composer = s.chat().composer->line_edit();
  const QRectF caret = composer->line_caret();
  s.compose({}, QStringLiteral("\u00b4"));
  ASSERT_NE(composer->line_caret(), caret) << "the dead key shows pending";
  s.open_bar_menu(QStringLiteral("Edit"));
  if (testing::Test::HasFatalFailure()) return;
  s.compose(QStringLiteral("\u00e9"));
  s.key(Qt::Key_Escape, QStringLiteral("\x1b"));
  ASSERT_TRUE(spin_until([] { return Session::open_menu() == nullptr; }, kTurns));
  EXPECT_EQ(composer->text().toStdString(), "abc");
  EXPECT_EQ(composer->line_caret(), caret) << "the composition still drawn";
}

// Ctrl+A and Backspace erase a draft; a paste into the empty composer,
// undone with Ctrl+Z, leaves it empty: the erased draft does not come back.
TEST(HeldLineEndToEnd, APasteIntoAFieldJustErasedIsUndoneAlone) {
  connection_test::prepare();
  Session s;
  ASSERT_TRUE(s.sign_in());
  s.type(QStringLiteral("old draft"));
  s.send(Qt::Key_A, QStringLiteral("\x01"), {QEvent::KeyPress, QEvent::KeyRelease}, false, Qt::ControlModifier);
  s.type(QStringLiteral("\b"));
  s.paste(QStringLiteral("pasted"));
  s.send(Qt::Key_Z, QStringLiteral("\x1a"), {QEvent::KeyPress, QEvent::KeyRelease}, false, Qt::ControlModifier);
  EXPECT_EQ(s.chat().composer->text().toStdString(), "");
  s.type(QStringLiteral("fresh\n"));
  ASSERT_TRUE(s.relay_until([&] { return !s.messages().empty(); }));
  s.relay_on();
  EXPECT_EQ(s.messages(), std::vector<std::string>{"fresh in 1033"});
}

}  // namespace
