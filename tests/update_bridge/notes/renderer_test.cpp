// The renderer that converts release notes off the main thread: only the
// newest notes shown, nothing of the window waiting for a conversion, a
// conversion no longer wanted stopping, no clock deciding what is shown,
// and notes that once held the window shown within the bounds.

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextList>

#include <atomic>
#include <memory>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "app/desktop/update/update_ui.hpp"
#include "app/platform/text_view.hpp"
#include "held_conversion.hpp"
#include "ordinary_notes.hpp"
#include "qt_app.hpp"
#include "update_bridge/notes/page.hpp"
#include "update_bridge/notes/document.hpp"
#include "update_bridge/notes/renderer.hpp"

namespace update_bridge {
namespace {

using update_test::HeldConversion;

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// What a renderer showed, in order.
struct Shown {
  std::vector<QString> texts;
  ReleaseNotesRenderer::Show sink() {
    return [this](std::unique_ptr<QTextDocument> notes) { texts.push_back(notes->toPlainText()); };
  }
};

// No clock decides what the notes show: a conversion that takes longer
// than any the machine should (here, held by the test for two seconds)
// shows its notes when it ends, as they were converted.
TEST(NotesRenderer, AConversionShowsItsNotesWhenItEndsHoweverLongItTakes) {
  update_test::qt_app();
  auto held = std::make_shared<HeldConversion>();
  Shown shown;
  ReleaseNotesRenderer renderer(shown.sink(), nullptr, HeldConversion::holding(held));
  renderer.render("**bold** notes", "markdown");
  ASSERT_TRUE(held->wait_started());
  (void)update_test::run_until([&] { return !shown.texts.empty(); }, std::chrono::seconds(2));
  EXPECT_TRUE(shown.texts.empty()) << "shown before the conversion ended: " << shown.texts.front().toStdString();
  held->release();
  ASSERT_TRUE(update_test::run_until([&] { return !shown.texts.empty(); }));
  EXPECT_EQ(shown.texts, std::vector<QString>{"bold notes"});
}

TEST(NotesRenderer, ALaterRenderReplacesOneStillConverting) {
  update_test::qt_app();
  auto held = std::make_shared<HeldConversion>();
  Shown shown;
  ReleaseNotesRenderer renderer(shown.sink(), nullptr, HeldConversion::holding(held));
  renderer.render("# First", "markdown");
  ASSERT_TRUE(held->wait_started());
  renderer.render("an error message", "plain-text");
  ASSERT_TRUE(update_test::run_until([&] { return !shown.texts.empty(); }));
  EXPECT_EQ(shown.texts, std::vector<QString>{"an error message"}) << "not held up by the conversion it replaced";
  renderer.render("*Second*", "markdown");
  held->release();
  ASSERT_TRUE(update_test::run_until([&] { return shown.texts.size() == 2; }));
  EXPECT_EQ(shown.texts.back(), "Second") << "only the newest notes are shown";
  (void)update_test::run_until([&] { return shown.texts.size() > 2; }, std::chrono::milliseconds(300));
  EXPECT_EQ(shown.texts.size(), 2u);
}

// The renderer goes (the panel's view with it, as the window does when the
// program quits) while a conversion runs: it waits for nothing, and the
// conversion's late result goes nowhere.
TEST(NotesRenderer, GoingAwayDuringAConversionWaitsForNothing) {
  update_test::qt_app();
  auto held = std::make_shared<HeldConversion>();
  // Lets the conversion go should the renderer wait for it after all, so
  // that a failing test ends.
  std::thread watchdog([held] { held->release_after(std::chrono::seconds(20)); });
  Shown shown;
  auto renderer = std::make_unique<ReleaseNotesRenderer>(shown.sink(), nullptr, HeldConversion::holding(held));
  renderer->render("# Notes", "markdown");
  ASSERT_TRUE(held->wait_started());
  renderer.reset();
  EXPECT_FALSE(held->is_released()) << "the renderer waited for its conversion";
  held->release();
  watchdog.join();
  (void)update_test::run_until([&] { return !shown.texts.empty(); }, std::chrono::milliseconds(300));
  EXPECT_TRUE(shown.texts.empty());
}

// A conversion that keeps working, a step at a time, until it is no
// longer wanted.
struct BusyConversion {
  std::atomic<bool> started{false};
  std::atomic<bool> stopped{false};
  ReleaseNotesRenderer::Convert convert() {
    return [this](const std::string&, const std::string&, const NotesLayout&, const StillWanted& wanted) {
      started = true;
      while (wanted()) {
        volatile double x = 0;
        for (int i = 0; i < 100000; ++i) x = x + i;
      }
      stopped = true;
      return std::unique_ptr<QTextDocument>();
    };
  }
};

TEST(NotesRenderer, AConversionNoLongerWantedStops) {
  update_test::qt_app();
  Shown shown;
  {
    BusyConversion busy;
    ReleaseNotesRenderer renderer(shown.sink(), nullptr, busy.convert());
    renderer.render("# Old notes", "markdown");
    ASSERT_TRUE(update_test::run_until([&] { return busy.started.load(); }));
    renderer.render("newer notes", "plain-text");
    EXPECT_TRUE(update_test::run_until([&] { return busy.stopped.load(); })) << "replaced";
    ASSERT_TRUE(update_test::run_until([&] { return !shown.texts.empty(); }));
    EXPECT_EQ(shown.texts, std::vector<QString>{"newer notes"});
  }
  {
    BusyConversion busy;
    auto renderer = std::make_unique<ReleaseNotesRenderer>(shown.sink(), nullptr, busy.convert());
    renderer->render("# Notes", "markdown");
    ASSERT_TRUE(update_test::run_until([&] { return busy.started.load(); }));
    renderer.reset();
    EXPECT_TRUE(update_test::run_until([&] { return busy.stopped.load(); })) << "the renderer went";
  }
}

// Notes replaced by others as the panel gets them, while their own
// conversion (the real one) runs: it stops at its next step, gives no
// document, and the renderer's threads are idle once the newer notes show.
TEST(NotesRenderer, ReplacedNotesStopUsingTheProcessor) {
  update_test::qt_app();
  std::atomic<bool> started{false};
  std::atomic<bool> replaced{false};
  std::atomic<int> converted{-1};
  Shown shown;
  ReleaseNotesRenderer renderer(
      shown.sink(), nullptr,
      [&](const std::string& text, const std::string& format, const NotesLayout& layout, const StillWanted& wanted) {
        started = true;
        // Goes on once the notes are replaced, or after a minute in any case.
        for (int i = 0; i < 60'000 && !replaced; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::unique_ptr<QTextDocument> notes = release_notes_document(text, format, layout, wanted);
        converted = notes != nullptr;
        return notes;
      });
  renderer.render(update_test::markdown_changelog(250'000), "markdown");
  ASSERT_TRUE(update_test::run_until([&] { return started.load(); }));
  renderer.render("replaced", "plain-text");
  replaced = true;
  ASSERT_TRUE(update_test::run_until([&] { return !shown.texts.empty(); }));
  EXPECT_EQ(shown.texts, std::vector<QString>{"replaced"});
  EXPECT_TRUE(ReleaseNotesRenderer::wait_for_conversions(std::chrono::minutes(2)))
      << "a replaced conversion still runs";
  EXPECT_EQ(converted.load(), 0) << "the replaced conversion ran to its end";
}

// Notes whose import took seconds to minutes (it honoured their style
// sheet, its cost growing with the rules times the cube of the nesting)
// show as written, each heading a block of its own (what they cost now,
// bench/notes measures).
TEST(NotesRenderer, NotesTheImportTookMinutesOverShowAsWritten) {
  update_test::qt_app();
  std::string rules;
  for (int i = 0; i < 10; ++i) rules += "a, h2 { margin-left: " + std::to_string(i) + "px; }\n";
  struct Case {
    const char* what;
    std::string notes;
    QString shown;
  };
  const Case cases[] = {
      {"a style sheet over 1,995 nested links",
       "<style>" + rules + "</style>" + repeated("<a href=\"https://a.example\">x", 1995), QString(1995, 'x')},
      {"a style sheet over 1,400 nested headings", "<style>" + rules + "</style>" + repeated("<h2>x", 1400),
       QString("x\n").repeated(1399) + "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<QTextDocument> shown;
    ReleaseNotesRenderer renderer([&](std::unique_ptr<QTextDocument> notes) { shown = std::move(notes); });
    renderer.render(c.notes, "text/html");
    ASSERT_TRUE(update_test::run_until([&] { return shown != nullptr; }, std::chrono::minutes(2)));
    EXPECT_TRUE(shown->toPlainText() == c.shown)
        << shown->toPlainText().size() << " " << shown->toPlainText().right(80).toStdString();
  }
}

// The kinds of notes that held the window (the import, the layout) or kept
// the program from ending, and what they show now, as the panel converts
// them: nothing the view is given is past the bounds of what Qt lays out
// quickly, however the notes spell it, whether they come out as written
// or cut. What each costs is measured by bench/notes; the notes' fuzz
// target checks the bounds.
TEST(NotesRenderer, NotesThatHeldTheWindowAreShownBounded) {
  update_test::qt_app();
  const std::string hebrew = "\xd7\x90";
  const std::string flag = "\xf0\x9f\x87\xba\xf0\x9f\x87\xb8";
  const std::string acute = "\xcc\x81";
  std::string mixed_markdown;
  while (mixed_markdown.size() < 60'000) mixed_markdown += "word " + hebrew + hebrew + " " + flag + " ";
  std::string plain_lines;
  while (plain_lines.size() < 60 * 1024) plain_lines += "a line of plain " + hebrew + " notes\n";
  const std::string nested = repeated("<table><tr><td>", 20);
  std::string attributes = "<p";
  for (int i = 0; i < 30'000; ++i) attributes += " a" + std::to_string(i);
  attributes += ">x";
  struct Case {
    const char* what;
    const char* format;
    std::string notes;
  };
  const Case cases[] = {
      {"a style sheet over 1,995 nested links", "html",
       "<style>a { color: #123456; }</style>" + repeated("<a href=\"https://a.example\">x", 1995)},
      {"1,000 nested headings", "html", repeated("<h2>x", 1000)},
      {"999 nested lists", "html", repeated("<ul><li>x", 999)},
      {"1,998 floated images", "html", repeated("<img src=\"x.png\" style=\"float: left\">", 1998)},
      {"Latin and Hebrew alternating in one paragraph", "html", "<p>" + repeated("a" + hebrew, 16'000) + "</p>"},
      {"flag sequences", "html", "<p>" + repeated(flag, 8000) + "</p>"},
      {"a stack of 32,000 combining marks", "html", "<p>a" + repeated(acute, 32'000) + "</p>"},
      {"Markdown of both directions", "markdown", mixed_markdown},
      {"plain text of 60 KB in one paragraph", "plain-text", plain_lines},
      {"a declaration before nested tables", "html", "<!x '>" + nested},
      {"a blank after the angle bracket", "html", repeated("< table><tr><td>", 14)},
      {"an apostrophe in an unquoted value", "html", "<p x=a'>" + repeated("<table><tr><td>", 600) + "<p y='>"},
      {"a header of 127 cells padded over 32,000 short lines", "markdown",
       "|" + repeated("a|", 127) + "\n|" + repeated("-|", 127) + "\n" + repeated("x\n", 32000)},
      {"801 table cells", "html", "<table>" + repeated("<tr><td>a</td></tr>", 801) + "</table>"},
      {"3,100 list items", "html", "<ul>" + repeated("<li>a", 3100)},
      {"a tag of 30,000 attributes", "html", attributes},
  };
  const TextBounds text;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<QTextDocument> shown;
    ReleaseNotesRenderer renderer([&](std::unique_ptr<QTextDocument> notes) { shown = std::move(notes); });
    renderer.render(c.notes, c.format);
    ASSERT_TRUE(update_test::run_until([&] { return shown != nullptr; }, std::chrono::minutes(2)));
    // Past the blocks, but for those long blocks were split into.
    EXPECT_LE(std::size_t(shown->blockCount()),
              DocumentBounds{}.blocks + 2 * std::size_t(shown->characterCount()) / text.block_characters);
    std::size_t longest_block = 0;
    std::size_t longest_cluster = 0;
    int deepest_list = 0;
    int images = 0;
    int styled = 0;
    for (QTextBlock block = shown->begin(); block.isValid(); block = block.next()) {
      longest_block = std::max(longest_block, std::size_t(block.length() - 1));
      QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, block.text());
      for (qsizetype at = 0, next = clusters.toNextBoundary(); next != -1;
           at = next, next = clusters.toNextBoundary()) {
        longest_cluster = std::max(longest_cluster, std::size_t(next - at));
      }
      if (const QTextList* list = block.textList()) deepest_list = std::max(deepest_list, list->format().indent());
      for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        images += it.fragment().charFormat().isImageFormat();
        styled += it.fragment().charFormat().foreground().color() == QColor(0x12, 0x34, 0x56);
      }
    }
    EXPECT_LE(longest_block, text.block_characters);
    EXPECT_LE(longest_cluster, text.cluster_units);
    EXPECT_LE(deepest_list, 6) << "lists nested deeper than the sanitizer keeps";
    EXPECT_EQ(images, 0);
    EXPECT_EQ(styled, 0) << "the notes' own style";
    app::platform::TextView view({0, 0, 680, 248});
    view.set_text_container_inset({22, 20});
    view.show_document(std::move(shown));
    EXPECT_GT(view.document()->size().height(), 0);
    (void)view.grab();
  }
}

}  // namespace
}  // namespace update_bridge
