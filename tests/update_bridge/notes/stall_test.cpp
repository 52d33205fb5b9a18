// What the window's thread does with notes that once held it for seconds
// (a letter of every script, 300 KB of random bytes, thousands of emoji
// and flags, text changing direction at every letter) and with notes in
// sixteen languages: counted, from the moment the panel is given the
// notes to its first drawing of them. It searches the machine's fonts for
// none (Qt's own fallback sorts every font the machine has for a
// character its font lacks, once per font, script and thread), opens no
// more font files than the notes may be drawn in, and lays none of the
// notes out: it is handed them laid out. Each runs in a process of its own
// (ctest runs every case apart), so the thread has loaded no font for them
// before, with the fonts a desktop falls back on. What that costs the
// thread in time, bench/notes measures.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextLayout>

#include <chrono>
#include <memory>
#include <string>

#include "app/desktop/update/update_ui.hpp"
#include "font_calls.hpp"
#include "machine_load.hpp"
#include "notes_that_held.hpp"
#include "ordinary_notes.hpp"
#include "qt_app.hpp"
#include "update_bridge/notes/bounds.hpp"
#include "update_bridge/notes/document.hpp"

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
  EXPECT_EQ(calls.runs_shaped, 0u) << "the window's thread laid notes out";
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

// Notes of colour glyphs and changes of direction, which cost the layout
// most, laid out where they are converted: the window's thread only draws
// them. Text changing direction at every letter and emoji-rich notes are
// shown whole; flags past the colour clusters' bound end there, formatted
// (the ellipsis in place of the last when the block they end is full).
// Converted with no budget of time: what shows is the counts' alone.
TEST(NotesOnTheWindowsThread, NotesOfColourGlyphsAndChangesOfDirectionAreLaidOutElsewhere) {
  if (!FallbackFonts{}.added) GTEST_SKIP() << "Debian's Noto fonts are missing";
  const std::string flag = "\xf0\x9f\x87\xba\xf0\x9f\x87\xb8";
  const std::string hebrew = "\xd7\x90";
  struct Case {
    const char* what;
    std::string text;
    const char* format;
    int characters;
    bool cut;
  };
  std::string flags = "<p>";
  std::string directions = "<p>";
  for (int i = 0; i < 8000; ++i) flags += flag;
  for (int i = 0; i < 16000; ++i) directions += "a" + hebrew;
  const std::string emoji = update_test::emoji_notes(38'000);
  // A colour cluster a flag, four UTF-16 units, and the ellipsis.
  const int flags_kept = int(update_bridge::FontBounds{}.colour_clusters);
  const Case cases[] = {
      {"8,000 flags", flags + "</p>", "html", flags_kept * 4 + 1, true},
      {"an emoji on every change, 38 KB", emoji, "markdown", 0, false},
      {"Latin and Hebrew alternating", directions + "</p>", "html", 32'000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenPanel panel;
    panel.without_budget();
    update_test::FontCalls calls;
    panel.show(c.text, c.format);
    const QString shown = panel.view->plain_text();
    EXPECT_EQ(shown.endsWith(u'\u2026'), c.cut);
    EXPECT_FALSE(shown.contains(u'<') || shown.contains(u'*')) << "shown as its source";
    if (c.characters > 0) {
      EXPECT_LE(shown.size() - shown.count(u'\n'), c.characters);
      EXPECT_GE(shown.size() - shown.count(u'\n'), c.cut ? c.characters - 4 : c.characters);
    }
    EXPECT_EQ(calls.runs_shaped, 0u) << "the window's thread laid the notes out";
    EXPECT_EQ(calls.fallback_searches, 0u);
  }
  const QString last = QString::fromStdString(emoji.substr(emoji.rfind("Change ")));
  OpenPanel panel;
  panel.without_budget();
  panel.show(emoji, "markdown");
  EXPECT_TRUE(panel.view->plain_text().contains(last.left(last.indexOf("**")))) << "the last change";
}

// The control: handed to Qt's own editor, the same notes, laid out, are
// laid out again, which the count sees.
TEST(NotesOnTheWindowsThread, TheCountSeesTheEditorLayNotesOutAgain) {
  update_test::qt_app();
  QTextOption wrapping;
  wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  const std::unique_ptr<QTextDocument> notes =
      update_bridge::release_notes_document("- one\n- two\n", "markdown", {QFont(), 680, QTextFrameFormat(), wrapping});
  ASSERT_NE(notes, nullptr);
  update_bridge::adopt_notes(*notes);
  QTextEdit editor;
  editor.setFrameShape(QFrame::NoFrame);
  editor.resize(680, 248);
  update_test::FontCalls calls;
  editor.setDocument(notes.get());
  (void)editor.grab();
  EXPECT_GT(calls.runs_shaped, 0u);
  editor.setDocument(nullptr);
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
