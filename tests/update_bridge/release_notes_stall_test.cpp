// What the window's thread does with notes that once held it for seconds
// (a letter of every script, 300 KB of random bytes) and with notes in
// sixteen languages: counted, from the moment the panel is given the
// notes to its first drawing of them. It searches the machine's fonts for
// none (Qt's own fallback sorts every font the machine has for a
// character its font lacks, once per font, script and thread), opens no
// more font files than the notes may be drawn in, and lays out no more
// blocks than a document may hold. Each runs in a process of its own
// (ctest runs every case apart), so the thread has loaded no font for them
// before, with the fonts a desktop falls back on. What that costs the
// thread in time, bench/notes measures.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <chrono>
#include <string>

#include "app/desktop/update/update_ui.hpp"
#include "font_calls.hpp"
#include "machine_load.hpp"
#include "notes_that_held.hpp"
#include "ordinary_notes.hpp"
#include "qt_app.hpp"
#include "update_bridge/release_notes_bounds.hpp"
#include "update_bridge/release_notes_import.hpp"

namespace {

// Debian's Noto fonts beside the tests' own, before any view: the fonts a
// desktop falls back on for the scripts DejaVu lacks.
struct FallbackFonts {
  bool added = (update_test::qt_app(), update_test::with_fallback_fonts());
};

struct OpenPanel : FallbackFonts, OpenNotesPanel {
  // Gives the panel `text` and waits for its first drawing of it; returns
  // the blocks the view laid out.
  int show(const std::string& text, const std::string& format) {
    const QTextDocument* before = view->document();
    app::desktop::render_release_notes(view, text, format);
    EXPECT_TRUE(update_test::run_until([&] { return view->document() != before; }, std::chrono::minutes(1)));
    (void)scroll.grab();
    return view->document()->blockCount();
  }
};

void expect_within_the_bounds(const char* what, const update_test::FontCalls& calls, int blocks) {
  SCOPED_TRACE(what);
  EXPECT_EQ(calls.fallback_searches, 0u) << "the window's thread searched the machine's fonts";
  EXPECT_GE(calls.faces_opened, 1u) << "the notes' own font";
  EXPECT_LE(calls.faces_opened, update_bridge::FontBounds{}.faces);
  EXPECT_GE(blocks, 1);
  EXPECT_LE(std::size_t(blocks), update_bridge::DocumentBounds{}.blocks);
  ::testing::Test::RecordProperty("faces_opened", int(calls.faces_opened));
}

TEST(NotesOnTheWindowsThread, ALetterOfEveryScriptSearchesNoFontsAndOpensOnlyThoseItIsDrawnIn) {
  OpenPanel panel;
  update_test::FontCalls calls;
  const int blocks = panel.show(every_script(), "markdown");
  expect_within_the_bounds("a letter of every script", calls, blocks);
  EXPECT_GE(calls.faces_opened, 8u) << "the scripts' own fonts";
}

TEST(NotesOnTheWindowsThread, RandomBytesSearchNoFontsAndOpenOnlyThoseTheyAreDrawnIn) {
  OpenPanel panel;
  update_test::FontCalls calls;
  const int blocks = panel.show(random_high_bytes(), "markdown");
  expect_within_the_bounds("300 KB of random bytes", calls, blocks);
}

TEST(NotesOnTheWindowsThread, SixteenLanguagesSearchNoFontsAndOpenOnlyThoseTheyAreDrawnIn) {
  OpenPanel panel;
  update_test::FontCalls calls;
  const int blocks = panel.show(update_test::notes_in_languages(16), "markdown");
  expect_within_the_bounds("sixteen languages", calls, blocks);
}

// Notes whose layout would cost the window's thread more than the notes
// may are cut where their weight passes its total, shown formatted, ending
// in an ellipsis: flags and emoji drawn in the colour font, and text
// changing direction at every letter.
TEST(NotesOnTheWindowsThread, NotesThatWouldWeighMoreAreCutAtTheLayoutsTotal) {
  if (!FallbackFonts{}.added) GTEST_SKIP() << "Debian's Noto fonts are missing";
  const std::string flag = "\xf0\x9f\x87\xba\xf0\x9f\x87\xb8";
  const std::string hebrew = "\xd7\x90";
  struct Case {
    const char* what;
    std::string text;
    const char* format;
  };
  std::string flags = "<p>";
  std::string directions = "<p>";
  for (int i = 0; i < 8000; ++i) flags += flag;
  for (int i = 0; i < 16000; ++i) directions += "a" + hebrew;
  const Case cases[] = {
      {"8,000 flags", flags + "</p>", "html"},
      {"an emoji on every change, as long as a document may hold", update_test::emoji_notes(38'000), "markdown"},
      {"Latin and Hebrew alternating", directions + "</p>", "html"},
  };
  const update_bridge::LayoutBounds bounds;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenPanel panel;
    panel.show(c.text, c.format);
    const QTextDocument& shown = *panel.view->document();
    EXPECT_TRUE(shown.toPlainText().endsWith(u'\u2026'));
    QTextCursor last(panel.view->document());
    last.movePosition(QTextCursor::End);
    EXPECT_TRUE(QFontMetrics(last.charFormat().font()).inFontUcs4(0x2026))
        << "the ellipsis drawn in a font that has it";
    EXPECT_FALSE(shown.toPlainText().contains(u'<') || shown.toPlainText().contains(u'*')) << "shown as its source";
    // Within the total but for the ellipsis that ends it, perhaps in a
    // block of its own; cut no sooner than the total asks.
    const std::size_t weight = update_bridge::layout_weight(shown);
    EXPECT_LE(weight, bounds.total + bounds.block + bounds.run + 1);
    EXPECT_GT(weight, bounds.total - bounds.total / 10);
  }
}

// The control: the same letters laid out on this thread in the panel's
// own font, as Qt's fallback would draw them, are seen searching.
TEST(NotesOnTheWindowsThread, TheCountSeesQtsOwnFallbackSearch) {
  update_test::qt_app();
  update_test::with_fallback_fonts();
  update_test::FontCalls calls;
  QTextLayout layout(QString::fromStdString(every_script()), QFont());
  layout.beginLayout();
  while (layout.createLine().isValid()) {
  }
  layout.endLayout();
  EXPECT_GT(calls.fallback_searches, 0u);
  EXPECT_GT(calls.faces_opened, update_bridge::FontBounds{}.faces);
}

}  // namespace
