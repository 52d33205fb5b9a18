// The transcript as the window is resized and the chat reloaded: a reader
// at the newest line stays there, one who scrolled up keeps the place, the
// document is never taller than its lines or the view, and the read-only
// text shows no caret.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QtTest/QTest>

#include <algorithm>

#include "app/desktop/controls/animation_helpers.hpp"
#include "app/desktop/shell/construction.hpp"
#include "chat_window.hpp"

namespace {

using namespace app::desktop;
using namespace chat_samples;
using namespace chat_window_test;
using app::platform::Rect;
using app::platform::Size;

constexpr int kLong = 3000;  // 30 s of 10 ms turns

void lines(ChatWindow& w, int first, int count) {
  for (int i = first; i < first + count; ++i) w.message(0, member(7, "Ann"), "line " + std::to_string(i));
  desktop_test::settle();
}

// Resizes the window as the user does, through the window's own resize,
// and waits until the content view has the size the window allows.
void resize(ChatWindow& w, Size to) {
  w.window()->set_content_size(to);
  const Size want{std::max(to.width, kMinimumContentSize.width), std::max(to.height, kMinimumContentSize.height)};
  ASSERT_TRUE(desktop_test::spin_until(
      [&] { return w.content()->frame().width == want.width && w.content()->frame().height == want.height; }, kLong));
  desktop_test::settle();
}

app::platform::ScrollView& scroll_of(ChatWindow& w) { return *w.chat_area().chat_scroll_view.get(); }

// How far the visible part ends above the document's end.
double above_end(ChatWindow& w) {
  const auto& scroll = scroll_of(w);
  return scroll.document_rect().max_y() - scroll.visible_rect().max_y();
}

// The document is as tall as its text, or as the view when the text is
// shorter: nothing to scroll into below the last line.
void expect_document_fits(ChatWindow& w, const char* when) {
  auto& scroll = scroll_of(w);
  const double text = std::ceil(w.chat_area().transcript->document()->size().height());
  EXPECT_EQ(scroll.document_rect().height, std::max(text, scroll.visible_rect().height)) << when;
  EXPECT_EQ(scroll.content_view()->frame().height, scroll.visible_rect().height) << when;
}

struct Window : ChatWindow {
  Window() {
    window()->show();
    connect();
    join(pub(1033), 0);
  }
};

// From 1180 x 780 to a shorter window, to the least one and by a small
// drag, and back up: a reader at the end stays at the end, and the next
// line, the user's own included, arrives in sight.
TEST(TranscriptResize, AReaderAtTheEndStaysThereThroughAnyResize) {
  const struct {
    const char* name;
    Size to;
  } cases[] = {
      {"shorter", {1180, 700}},
      {"least", {860, 600}},
      {"a drag of 32 x 48", {1148, 732}},
      {"larger", {1600, 981}},
  };
  for (const auto& c : cases) {
    Window w;
    lines(w, 0, 60);
    ASSERT_GT(scroll_of(w).document_rect().height, scroll_of(w).visible_rect().height);
    ASSERT_LE(above_end(w), 0.5) << "followed the lines";
    resize(w, c.to);
    EXPECT_LE(above_end(w), 0.5) << c.name;
    lines(w, 60, 1);
    EXPECT_LE(above_end(w), 0.5) << c.name << ": the next line is in sight";
    w.say(QStringLiteral("my own line"));
    w.message(0, member(1, "Me#1"), "my own line");
    desktop_test::settle();
    EXPECT_LE(above_end(w), 0.5) << c.name << ": the user's own line is in sight";
    resize(w, {1180, 780});
    EXPECT_LE(above_end(w), 0.5) << c.name << ": and back";
    expect_document_fits(w, c.name);
  }
}

// A reader who scrolled up keeps the top of what they read through a
// resize, and new lines do not move it.
TEST(TranscriptResize, AReaderAboveTheEndKeepsThePlace) {
  Window w;
  lines(w, 0, 80);
  auto& scroll = scroll_of(w);
  restore_scroll(scroll, {0, 200});
  resize(w, {1100, 700});
  EXPECT_EQ(scroll.visible_rect().y, 200);
  lines(w, 80, 3);
  EXPECT_EQ(scroll.visible_rect().y, 200);
  EXPECT_GT(above_end(w), 4);
}

// One line in the least window: the view does not scroll, however the
// wheel turns; larger and back, and after a reload (a new sign-in rebuilds
// the tabs), the document's height and the scroll range still agree.
TEST(TranscriptResize, NoScrollingIntoEmptySpace) {
  Window w;
  resize(w, kMinimumContentSize);
  expect_document_fits(w, "least");
  auto& scroll = scroll_of(w);
  EXPECT_FALSE(scroll.scroller()->isVisibleTo(&scroll)) << "one line: nothing to scroll";
  const QPoint middle = scroll.rect().center();
  for (int i = 0; i < 6; ++i) {
    QWheelEvent wheel(middle, scroll.mapToGlobal(middle), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&scroll, &wheel);
  }
  EXPECT_EQ(scroll.visible_rect().y, 0) << "six wheel steps down";

  resize(w, {1600, 981});
  expect_document_fits(w, "larger");
  resize(w, {964, 659});
  expect_document_fits(w, "964 x 659");

  // Lost and signed in again: the chat is rebuilt from the saved channels.
  w.send(ClientEvent::Stage{ConnectionStage::Offline});
  w.send(ClientEvent::Stage{ConnectionStage::SigningIn});
  desktop_test::settle();
  expect_document_fits(w, "after the reload");
  EXPECT_LE(above_end(w), 0.5);
  EXPECT_EQ(scroll.visible_rect().y, 0) << "the first line at the top, in sight";
  w.connect();
  w.join(pub(1033), 0);
  lines(w, 0, 3);
  expect_document_fits(w, "new lines");
  EXPECT_EQ(scroll.visible_rect().y, 0);
}

// Clicking the transcript leaves no caret in it, while the pointer still
// selects and the keys copy.
TEST(TranscriptResize, ClickingTheTranscriptLeavesNoCaret) {
  Window w;
  lines(w, 0, 3);
  QTextEdit* editor = w.chat_area().transcript->editor();
  QWidget* viewport = editor->viewport();
  const QPoint empty(viewport->width() / 2, viewport->height() - 20);
  const QImage before = viewport->grab().toImage();
  QTest::mouseClick(viewport, Qt::LeftButton, {}, empty);
  ASSERT_TRUE(desktop_test::spin_until([&] { return editor->hasFocus(); }, kLong));
  EXPECT_TRUE(viewport->grab().toImage() == before) << "nothing drawn where the click was";

  // A drag over the first line selects it; the copy key copies it.
  const QRect first = editor->cursorRect(QTextCursor(editor->document()->firstBlock()));
  QTest::mousePress(viewport, Qt::LeftButton, {}, {first.left() + 1, first.center().y()});
  QMouseEvent drag(QEvent::MouseMove, QPointF(viewport->width() - 10, first.center().y()),
                   viewport->mapToGlobal(QPointF(viewport->width() - 10, first.center().y())), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &drag);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, {viewport->width() - 10, first.center().y()});
  ASSERT_TRUE(editor->textCursor().hasSelection());
  QApplication::clipboard()->clear();
  QTest::keySequence(editor, QKeySequence::Copy);
  EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("Welcome to Valtrice.")))
      << QApplication::clipboard()->text().toStdString();
}

// Ctrl+A in the transcript selects all of it, and the selection is seen;
// what is copied is the text as it shows, with none of the marks the drawing
// keeps each run's direction with.
TEST(TranscriptResize, SelectAllIsSeenAndCopiesTheShownText) {
  Window w;
  lines(w, 0, 3);
  QTextEdit* editor = w.chat_area().transcript->editor();
  QWidget* viewport = editor->viewport();
  QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(viewport->width() / 2, viewport->height() - 20));
  ASSERT_TRUE(desktop_test::spin_until([&] { return editor->hasFocus(); }, kLong));
  desktop_test::settle();
  // The transcript as the window last drew it on the screen.
  const auto on_screen = [&] {
    const QWidget* scroll = w.chat_area().chat_scroll_view.get();
    const QPoint at = scroll->mapTo(w.window(), QPoint(0, 0));
    return w.window()
        ->screen()
        ->grabWindow(w.window()->winId(), at.x(), at.y(), scroll->width(), scroll->height())
        .toImage();
  };

  // The selection's colour shows once the text is selected, not before.
  const QRgb highlight = editor->palette().color(QPalette::Active, QPalette::Highlight).rgb();
  const auto shows_highlight = [&] {
    const QImage shown = on_screen().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < shown.height(); ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
      if (std::find(row, row + shown.width(), highlight) != row + shown.width()) return true;
    }
    return false;
  };
  ASSERT_FALSE(shows_highlight());

  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  const QTextCursor selected = editor->textCursor();
  EXPECT_EQ(selected.selectionStart(), 0);
  const int selected_end = selected.selectionEnd();
  EXPECT_EQ(selected_end, editor->document()->characterCount() - 1);
  EXPECT_TRUE(desktop_test::spin_until(shows_highlight, kLong)) << "the selection is not seen";

  QApplication::clipboard()->clear();
  QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
  const QString shown = w.chat_area().transcript->plain_text();
  ASSERT_TRUE(shown.contains(QStringLiteral("Ann:  line 2"))) << shown.toStdString();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), shown.toStdString());

  // Lines that come later are not taken into the selection: it stays what
  // the reader chose, and so does what is copied.
  lines(w, 3, 3);
  ASSERT_TRUE(w.chat_area().transcript->plain_text().contains(QStringLiteral("Ann:  line 5")));
  EXPECT_EQ(editor->textCursor().selectionStart(), 0);
  EXPECT_EQ(editor->textCursor().selectionEnd(), selected_end);
  QApplication::clipboard()->clear();
  QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), shown.toStdString());
}

// A selection dragged with the pointer from below the last line up to the
// first holds the text as it was: lines that come later stay out of it.
TEST(TranscriptResize, ASelectionDraggedFromTheEndTakesNoLaterLines) {
  Window w;
  lines(w, 0, 3);
  QTextEdit* editor = w.chat_area().transcript->editor();
  QWidget* viewport = editor->viewport();
  const int end = editor->document()->characterCount() - 1;
  const QPoint below(viewport->width() / 2, viewport->height() - 5);
  const QPoint first = editor->cursorRect(QTextCursor(editor->document())).center();
  QTest::mousePress(viewport, Qt::LeftButton, {}, below);
  QMouseEvent drag(QEvent::MouseMove, QPointF(first), viewport->mapToGlobal(QPointF(first)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &drag);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, first);
  ASSERT_EQ(editor->textCursor().anchor(), end) << "dragged from the end";
  ASSERT_TRUE(editor->textCursor().hasSelection());
  const QString selected = editor->textCursor().selectedText();

  lines(w, 3, 3);
  EXPECT_EQ(editor->textCursor().anchor(), end);
  EXPECT_EQ(editor->textCursor().selectedText().toStdString(), selected.toStdString());
}

}  // namespace
