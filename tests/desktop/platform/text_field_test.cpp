// Text fields at the height of their font's line show whole glyphs, and
// every field of the main window draws the window's one short caret.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "app/desktop/controls/field_editor.hpp"
#include "app/desktop/controls/held_lines.hpp"
#include "app/platform/font.hpp"
#include "app/platform/text_field.hpp"
#include "fixture.hpp"

namespace {

// A field put into `window`, shown, as the user meets it.
app::platform::TextField* shown_field(app::platform::View& window) {
  auto* field = new app::platform::TextField({10, 40, 300, 20});
  window.add_subview(field);
  window.show();
  return field;
}

// The first and last rows of an image with a bright (glyph) pixel.
std::pair<int, int> ink_rows(const QImage& image) {
  int top = -1;
  int bottom = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) > 100) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
  return {top, bottom};
}

TEST(TextField, AtTheMetricHeightAccentsAndDescendersShowWhole) {
  desktop_test::app();
  const QString text = QStringLiteral("ÉÅÇjgpqy Ñ");
  // 16 points, and sizes whose line rounds tighter around the glyphs.
  for (double size : {16.0, 12.0, 14.5, 17.0}) {
    const QFont font = app::platform::font(app::platform::FontName::RavovureDarive, size);
    const auto m = app::platform::metrics(font);
    QImage reference(400, 80, QImage::Format_RGB32);
    reference.fill(Qt::black);
    {
      QPainter p(&reference);
      p.setFont(font);
      p.setPen(Qt::white);
      p.drawText(QPointF(4, 40), text);
    }
    const auto [ref_top, ref_bottom] = ink_rows(reference);

    app::platform::View window({0, 0, 400, 80});
    window.setAutoFillBackground(true);
    window.setAttribute(Qt::WA_NoSystemBackground, false);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, Qt::black);
    window.setPalette(pal);
    auto* field = new app::platform::TextField({10, 20.4, 300, std::ceil(m.ascender - m.descender)});
    field->set_font(font);
    field->set_text_color({1, 1, 1, 1});
    field->set_text(text);
    window.add_subview(field);
    window.show();
    const auto [top, bottom] = ink_rows(window.grab().toImage());
    EXPECT_EQ(bottom - top, ref_bottom - ref_top) << "size " << size << ": rows of ink cut off";
  }
}

TEST(TextField, EveryFieldOfTheWindowDrawsTheSharedShortCaret) {
  desktop_test::Window w;
  auto* first = new app::platform::TextField({34, 30, 400, 24});
  auto* second = new app::platform::TextField({34, 90, 400, 24});
  for (auto* field : {first, second}) {
    field->set_font(app::platform::font(app::platform::FontName::RavovureDarive, 13));
    w.window->content_view()->add_subview(field);
  }
  w.show();
  EXPECT_EQ(first->caret_shaper(), w.delegate->field_editor());
  EXPECT_EQ(second->caret_shaper(), first->caret_shaper()) << "one editor for all";
  second->focus();
  desktop_test::settle();
  second->line_edit()->set_caret_on(true);
  second->grab();
  const auto m = app::platform::metrics(second->field_font());
  EXPECT_NEAR(second->line_edit()->painted_caret().height(), m.cap_height + 3, 1e-6);

  app::platform::TextField alone({0, 0, 200, 24});
  EXPECT_EQ(alone.caret_shaper(), nullptr) << "outside the main window: the whole line";
}

}  // namespace

namespace {

// A bound counts characters as the chat server does, one for each Unicode
// scalar value (a letter outside the first plane is one, not two): an edit
// past it is refused whole and the field keeps what it held.
TEST(TextField, ABoundRefusesWholeEditsCountedInCharacters) {
  desktop_test::app();
  app::platform::TextField field({0, 0, 300, 20});
  field.set_max_characters(4, QStringLiteral("At most four."));
  QLineEdit* edit = field.line_edit();
  const QString lute = QString::fromUcs4(U"\U0001D11E");  // two UTF-16 units, one character
  edit->insert(lute + lute + lute);
  EXPECT_EQ(field.text(), lute + lute + lute);
  edit->insert(lute);
  EXPECT_EQ(field.text(), lute + lute + lute + lute) << "four characters, eight UTF-16 units";
  edit->insert(QStringLiteral("a"));
  EXPECT_EQ(field.text(), lute + lute + lute + lute) << "the fifth is refused";
  edit->clear();
  edit->insert(QStringLiteral("ab"));
  edit->insert(QStringLiteral("cde"));
  EXPECT_EQ(field.text().toStdString(), "ab") << "an insertion that does not fit is refused whole, not cut";
  field.set_text(QStringLiteral("set by the program"));
  EXPECT_EQ(field.text().toStdString(), "set by the program");
}

}  // namespace

namespace {

// A field holds one line as it shows it, and a paste inserts what its bound
// leaves room for in whole letters, saying why when some did not fit.
TEST(TextField, APasteIsOneLineAndWhatFits) {
  desktop_test::app();
  const QString lute = QString::fromUcs4(U"\U0001D11E");  // two UTF-16 units, one character
  struct Case {
    const char* what;
    QString before;
    bool selected;
    QString clip;
    QString after;
    bool note;
  };
  const Case cases[] = {
      {"a line feed", "", false, "a\nb", "a b", false},
      {"CR LF, a lone CR and a tab", "", false, "a\r\nb\rc\td", "a b c d", false},
      {"other breaks and controls", "", false, QStringLiteral("a\u2028b\u2029c\u0085d\x01"), "a b c d ", false},
      {"DEL and the C1 controls", "", false, QStringLiteral("x\x7Fy\u009Bz\u0080"), "x y z ", false},
      {"past the bound", "abcd", false, "efghij", "abcdefgh", true},
      {"an accent that fits with its letter", "abcdef", false, QStringLiteral("e\u0301fg"),
       QStringLiteral("abcdefe\u0301"), true},
      {"a letter whose accent would not fit", "abcdefg", false, QStringLiteral("e\u0301"), "abcdefg", true},
      {"a character of two UTF-16 units counts one", "abcdef", false, lute + lute + lute, "abcdef" + lute + lute, true},
      {"in place of the selection", "abcdefgh", true, "xyz\n", "xyz ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QToolTip::hideText();
    ASSERT_TRUE(desktop_test::spin_until([] { return !QToolTip::isVisible(); }, 1000));
    app::platform::View window({0, 0, 400, 100});
    auto* field = shown_field(window);
    field->set_max_characters(8, QStringLiteral("At most eight."));
    field->set_text(c.before);
    if (c.selected) field->line_edit()->selectAll();
    QGuiApplication::clipboard()->setText(c.clip);
    QTest::keyClick(field->line_edit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), c.after);
    EXPECT_EQ(field->line_edit()->displayText(), c.after) << "what it holds is what it shows";
    EXPECT_EQ(QToolTip::isVisible() && QToolTip::text() == QStringLiteral("At most eight."), c.note);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), c.clip);
  }

  // Whatever else brings a line break (a drop, an input method) is one
  // line too, the caret after what came.
  app::platform::TextField field({0, 0, 300, 20});
  field.line_edit()->insert(QStringLiteral("x\r\ny"));
  EXPECT_EQ(field.text().toStdString(), "x y");
  EXPECT_EQ(field.line_edit()->cursorPosition(), 3);

  // Half a surrogate pair stands for no character: the field holds the
  // replacement character, which it shows and which can be sent.
  field.set_text(QString());
  QInputMethodEvent composed;
  composed.setCommitString(QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b") + QChar(0xDE00));
  QCoreApplication::sendEvent(field.line_edit(), &composed);
  EXPECT_EQ(field.text(), QStringLiteral("a\uFFFDb\uFFFD"));
}

// A paste is an undo step of its own, between the typing before and after
// it.
TEST(TextField, APasteIsAnUndoStepOfItsOwn) {
  desktop_test::app();
  app::platform::View window({0, 0, 400, 100});
  auto* field = shown_field(window);
  QLineEdit* edit = field->line_edit();
  QTest::keyClicks(edit, "abc");
  QGuiApplication::clipboard()->setText(QStringLiteral("de"));
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClicks(edit, "fg");
  for (const char* before : {"abcde", "abc", ""}) {
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text().toStdString(), before);
  }

  // Into a field just emptied (all selected and erased): the erasure is
  // undone only after the paste.
  QTest::keyClicks(edit, "old draft");
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClicks(edit, "f");
  ASSERT_EQ(field->text().toStdString(), "def");
  for (const char* before : {"de", "", "old draft"}) {
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text().toStdString(), before);
  }
}

}  // namespace

namespace {

// The field's own menu pastes as the paste key does.
TEST(TextField, ItsMenuPastesAsTheKeyDoes) {
  desktop_test::app();
  app::platform::View window({0, 0, 400, 100});
  auto* field = shown_field(window);
  field->set_max_characters(4, QStringLiteral("At most four."));
  QGuiApplication::clipboard()->setText(QStringLiteral("a\nbcdef"));
  QContextMenuEvent menu_asked(QContextMenuEvent::Mouse, QPoint(5, 5), field->line_edit()->mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(field->line_edit(), &menu_asked);
  QMenu* menu = nullptr;
  ASSERT_TRUE(
      desktop_test::spin_until([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
  // Its items: Undo, Redo, Cut, Copy, Paste and so on.
  const QList<QAction*> items = menu->actions();
  const auto paste = std::find_if(items.begin(), items.end(), [](QAction* item) {
    return !item->isSeparator() && QString(item->text()).remove(u'&').startsWith(QStringLiteral("Paste"));
  });
  ASSERT_NE(paste, items.end());
  (*paste)->trigger();
  menu->close();
  EXPECT_EQ(field->text().toStdString(), "a bc");
}

}  // namespace

namespace {

// A held line stays marked while another field has the keyboard, and the
// next line typed takes its place; a key that moves the caret, a click in
// it or a text the program sets ends the hold, leaving the line as it is.
TEST(TextField, AHeldLineStaysMarkedElsewhereAndGivesWayToTheNextLine) {
  desktop_test::app();
  app::platform::View window({0, 0, 400, 100});
  auto* field = shown_field(window);
  auto* other = new app::platform::TextField({10, 70, 300, 20});
  window.add_subview(other);
  QLineEdit* edit = field->line_edit();
  field->focus();
  field->set_text(QStringLiteral("ld cased"));
  field->hold_line();
  other->focus();
  ASSERT_TRUE(desktop_test::spin_until([&] { return other->line_edit()->hasFocus(); }));
  EXPECT_TRUE(field->holds_line());
  EXPECT_EQ(edit->selectedText().toStdString(), "ld cased") << "shown held without the keyboard";
  field->focus();
  QTest::keyClicks(edit, "next");
  EXPECT_EQ(field->text().toStdString(), "next");
  EXPECT_FALSE(field->holds_line());

  const std::function<void()> taken_up[] = {
      [&] { QTest::keyClick(edit, Qt::Key_End); },
      [&] { QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(2, edit->height() / 2)); },
  };
  for (const auto& take_up : taken_up) {
    field->set_text(QStringLiteral("ld cased"));
    field->hold_line();
    take_up();
    EXPECT_FALSE(field->holds_line());
    EXPECT_EQ(field->text().toStdString(), "ld cased");
  }
  field->hold_line();
  field->set_text(QStringLiteral("set"));
  EXPECT_FALSE(field->holds_line());
  field->set_text(QString());
  field->hold_line();
  EXPECT_FALSE(field->holds_line()) << "an empty field holds nothing";
}

// Ctrl+Backspace and Ctrl+Delete erase the selection, however it was made,
// as Backspace does: of a held line, all of it.
TEST(TextField, AKeyThatErasesAWordErasesTheSelection) {
  desktop_test::app();
  app::platform::View window({0, 0, 400, 100});
  auto* field = shown_field(window);
  QLineEdit* edit = field->line_edit();
  field->focus();
  ASSERT_TRUE(desktop_test::spin_until([&] { return edit->hasFocus(); }));
  struct Case {
    const char* name;
    std::function<void()> select;
    Qt::Key key;
    std::string left;
  };
  const Case cases[] = {
      {"a held line, Ctrl+Backspace", [&] { field->hold_line(); }, Qt::Key_Backspace, ""},
      {"its first word, selected forwards; Ctrl+Backspace", [&] { edit->setSelection(0, 2); }, Qt::Key_Backspace,
       " cased"},
      {"its last word, selected backwards; Ctrl+Delete", [&] { edit->setSelection(8, -5); }, Qt::Key_Delete, "ld "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    field->set_text(QStringLiteral("ld cased"));
    c.select();
    QTest::keyClick(edit, c.key, Qt::ControlModifier);
    EXPECT_EQ(field->text().toStdString(), c.left);
  }
}

// The lines held in a field shared by conversations: each goes aside as
// another conversation shows and comes back, held, with its own, unless the
// user began another line meanwhile; a renamed conversation keeps what the
// field holds, and a conversation that went takes its line along.
TEST(HeldLines, EachStaysWithTheConversationItWasHeldIn) {
  desktop_test::app();
  app::platform::View window({0, 0, 400, 100});
  auto* field = shown_field(window);
  app::desktop::HeldLines<int> held;
  held.show(*field, 1);
  field->set_text(QStringLiteral("for one"));
  field->hold_line();
  held.show(*field, 2);
  EXPECT_EQ(field->text().toStdString(), "") << "shown in another conversation";
  field->set_text(QStringLiteral("a draft"));
  held.show(*field, 1);
  EXPECT_EQ(field->text().toStdString(), "a draft") << "the user's new line stays";
  field->set_text(QString());
  held.show(*field, std::nullopt);
  held.show(*field, 1);
  EXPECT_EQ(field->text().toStdString(), "for one");
  EXPECT_TRUE(field->holds_line());

  held.rename_shown(3);
  held.show(*field, 3);
  EXPECT_TRUE(field->holds_line()) << "kept through the rename";
  held.show(*field, 2);
  held.keep_only([](int key) { return key != 3; });
  held.show(*field, 3);
  EXPECT_EQ(field->text().toStdString(), "") << "the line of a conversation that went";
}

}  // namespace
