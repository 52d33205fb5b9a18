// Qt's layout of the notes, bounded by its own processor time against what
// laying out a note of reference costs the same thread just before, read by
// the same clock: a part of the notes at a time, the first kept in any
// case; notes as authors write them whole however fast the clock runs; a
// clock that cannot be read replaced, never ignored.

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextOption>
#include <QTextTable>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/text_view.hpp"
#include "font_calls.hpp"
#include "machine_load.hpp"
#include "ordinary_notes.hpp"
#include "qt_app.hpp"
#include "update_bridge/notes/document.hpp"
#include "update_bridge/notes/layout.hpp"

namespace update_bridge {
namespace {

using namespace std::chrono_literals;
using Clock = std::function<std::optional<std::chrono::nanoseconds>()>;

NotesLayout laid_out_at_680(double budget, Clock clock = nullptr) {
  QTextFrameFormat frame;
  frame.setMargin(20);
  QTextOption wrapping;
  wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  return {QFont(), 680, frame, wrapping, budget, std::move(clock)};
}

void expect_laid_out(const QTextDocument& notes) {
  for (QTextBlock block = notes.begin(); block.isValid(); block = block.next()) {
    EXPECT_TRUE(block.isVisible()) << block.text().toStdString();
    EXPECT_GT(block.layout()->lineCount(), 0) << block.text().toStdString();
  }
}

// 60 paragraphs of 100 characters each.
std::string paragraphs() {
  std::string text;
  for (int i = 0; i < 60; ++i) {
    text += "Paragraph " + std::string(i < 10 ? "0" : "") + std::to_string(i) + " " + std::string(86, 'x') + ".\n\n";
  }
  return text;
}

// With none to spend, Qt lays out the notes' first part (blocks up to a
// block's characters; a table's part whole, with the block after it) and
// no more: the notes end there in an ellipsis, and the rest is never laid
// out, nor on its way out (the thread shapes about as many runs as the
// part holds, not the notes). What is kept is laid out and shown, all of
// it.
TEST(NotesBudget, WithNoTimeToSpendTheNotesEndAfterTheirFirstPartLaidOutAlone) {
  update_test::qt_app();
  const auto converted = [&](const std::string& text, double budget, std::size_t* runs) {
    const update_test::FontCalls calls;
    std::unique_ptr<QTextDocument> notes = release_notes_document(text, "markdown", laid_out_at_680(budget));
    *runs = calls.runs_shaped;
    return notes;
  };
  std::size_t all_runs = 0;
  const std::unique_ptr<QTextDocument> whole = converted(paragraphs(), kUnboundedLayout, &all_runs);
  EXPECT_EQ(whole->blockCount(), 60);
  EXPECT_FALSE(whole->toPlainText().endsWith(u'\u2026'));
  expect_laid_out(*whole);

  std::size_t runs = 0;
  const std::unique_ptr<QTextDocument> first = converted(paragraphs(), 0, &runs);
  // Blocks of 100 characters up to a block's 2,000: twenty.
  ASSERT_EQ(first->blockCount(), 20);
  EXPECT_EQ(first->lastBlock().text(), "Paragraph 19 " + QString(86, 'x') + QString::fromUtf8(".\u2026"));
  expect_laid_out(*first);
  EXPECT_LT(runs * 2, all_runs) << "the rest laid out after all";

  // A long table is laid out a part at a time, its rows before the cut
  // kept: here its first part, 128 rows of two cells.
  std::string table = "| a | b |\n|---|---|\n";
  for (int i = 0; i < 300; ++i) table += "| " + std::to_string(i) + " | x |\n";
  const std::unique_ptr<QTextDocument> rows = converted(table + "\nafter\n\n" + paragraphs(), 0, &runs);
  const QList<QTextFrame*> tables = rows->rootFrame()->childFrames();
  ASSERT_EQ(tables.size(), 1);
  const auto* kept = qobject_cast<QTextTable*>(tables.value(0));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->rows(), 128);
  EXPECT_TRUE(rows->toPlainText().endsWith(u"126\nx\n\u2026")) << rows->toPlainText().right(20).toStdString();
  expect_laid_out(*rows);

  // A page laid out in a table's one cell, which no part could divide, is
  // laid out as its paragraphs are: here its first part, not all of it.
  std::string page = "<table><tr><td>";
  for (int i = 0; i < 100; ++i)
    page += "<p>Paragraph " + std::to_string(100 + i) + " " + std::string(85, 'x') + ".</p>";
  const std::unique_ptr<QTextDocument> cell = converted(page + "</td></tr></table>", 0, &runs);
  EXPECT_TRUE(cell->rootFrame()->childFrames().isEmpty());
  ASSERT_EQ(cell->blockCount(), 20);
  EXPECT_EQ(cell->lastBlock().text(), "Paragraph 119 " + QString(85, 'x') + QString::fromUtf8(".\u2026"));
  expect_laid_out(*cell);
}

// A clock read in turn from `readings`, the last again once they run out.
Clock scripted(std::vector<std::chrono::nanoseconds> readings) {
  auto read = std::make_shared<std::size_t>(0);
  return [readings = std::move(readings), read]() -> std::optional<std::chrono::nanoseconds> {
    return readings[std::min((*read)++, readings.size() - 1)];
  };
}

// The budget is the note of reference's cost times the budget's count,
// read by the notes' clock: the reference laid out four times (the first
// loads its fonts and is not counted), then each part read as it starts
// and ends. A part far costlier than those before it, which what they cost
// could not foresee, passes the budget as it is laid out: it goes.
TEST(NotesBudget, APartCostlierThanTheBudgetLeftGoesAndTheRestStays) {
  update_test::qt_app();
  // The reference: 1 ms each time, 100 of them the budget. The layout
  // starts at 8 ms; parts of a millisecond, then one of a second.
  const std::vector<std::chrono::nanoseconds> readings = {0ms, 1ms, 2ms, 3ms, 4ms,  5ms,  6ms,   7ms,
                                                          8ms, 8ms, 9ms, 9ms, 10ms, 10ms, 1000ms};
  const std::unique_ptr<QTextDocument> overran =
      release_notes_document(paragraphs(), "markdown", laid_out_at_680(100, scripted(readings)));
  ASSERT_EQ(overran->blockCount(), 40);
  EXPECT_EQ(overran->lastBlock().text(), "Paragraph 39 " + QString(86, 'x') + QString::fromUtf8(".\u2026"));
  expect_laid_out(*overran);

  // The same parts against a reference ten times as costly: within the
  // budget.
  std::vector<std::chrono::nanoseconds> slower = {0ms, 10ms, 20ms, 30ms, 40ms, 50ms, 60ms, 70ms};
  for (const std::chrono::nanoseconds reading : {80ms, 80ms, 81ms, 81ms, 82ms, 82ms, 1000ms}) slower.push_back(reading);
  const std::unique_ptr<QTextDocument> whole =
      release_notes_document(paragraphs(), "markdown", laid_out_at_680(100, scripted(slower)));
  EXPECT_EQ(whole->blockCount(), 60);
  EXPECT_FALSE(whole->toPlainText().endsWith(u'\u2026'));
}

// A clock that cannot be read, from the start or from some reading on,
// or that reads back in time, is replaced by the monotonic clock, going on
// from its last reading: the budget still bounds the layout (with none to
// spend, the notes end after their first part), and never sooner than the
// monotonic clock's time allows.
TEST(NotesBudget, AClockThatCannotBeReadIsReplacedNotIgnored) {
  update_test::qt_app();
  const Clock failing = []() -> std::optional<std::chrono::nanoseconds> { return std::nullopt; };
  auto reads = std::make_shared<int>(0);
  const Clock failing_later = [reads]() -> std::optional<std::chrono::nanoseconds> {
    if (++*reads > 9) return std::nullopt;
    return std::chrono::nanoseconds(*reads);
  };
  const Clock backwards = [reads]() -> std::optional<std::chrono::nanoseconds> { return 1h - ++*reads * 1ms; };
  for (const Clock& clock : {failing, failing_later, backwards}) {
    *reads = 0;
    const std::unique_ptr<QTextDocument> first =
        release_notes_document(paragraphs(), "markdown", laid_out_at_680(0, clock));
    EXPECT_EQ(first->blockCount(), 20);
    EXPECT_TRUE(first->toPlainText().endsWith(u'\u2026'));
  }
  const std::unique_ptr<QTextDocument> whole =
      release_notes_document(paragraphs(), "markdown", laid_out_at_680(kUnboundedLayout, failing));
  EXPECT_EQ(whole->blockCount(), 60);
}

// Notes as authors write them, and the largest of them (a changelog of 150
// KB with an emoji on every entry, one of 256 KB, a table of 1,000 changes,
// a list of 60,000 items, which the counts keep to 8,000 blocks), each
// converted twice on a thread of its own as the renderer converts them,
// with the layout's clock running at twice the thread's time: the same
// every time as with no budget at all, whole up to the counts. The budget
// goes by what an ordinary note's layout costs read by that clock, so the
// clock's pace (or the machine's load, which slows both alike) changes
// nothing.
TEST(NotesBudget, NotesAsAuthorsWriteThemAreTheSameWhateverTheClocksPace) {
  update_test::qt_app();
  update_test::with_fallback_fonts();
  app::platform::TextView view({0, 0, 680, 248});
  view.set_text_container_inset({22, 20});
  view.set_html(QString());
  const NotesLayout panel = NotesLayout::of(*view.document());
  const auto converted = [&](const update_test::OrdinaryNotes& notes, double budget, Clock clock) {
    NotesLayout layout = panel;
    layout.budget = budget;
    layout.clock = std::move(clock);
    std::unique_ptr<QTextDocument> document;
    QThread* const thread =
        QThread::create([&] { document = release_notes_document(notes.text, notes.format, layout); });
    thread->start();
    thread->wait();
    delete thread;
    return document;
  };
  const Clock twice = []() -> std::optional<std::chrono::nanoseconds> {
    const std::optional<std::chrono::nanoseconds> time = thread_processor_time();
    if (!time) return std::nullopt;
    return 2 * *time;
  };
  std::vector<update_test::OrdinaryNotes> all = update_test::ordinary_notes();
  all.push_back(
      {"a Markdown changelog of 150 KB, an emoji on every entry", "markdown", update_test::emoji_changelog()});
  all.push_back({"a Markdown changelog of 256 KB", "markdown", update_test::markdown_changelog(300 * 1024)});
  all.push_back({"a Markdown table of 1,000 changes", "markdown", update_test::table_of_changes()});
  std::string items;
  for (int i = 0; i < 60'000; ++i) items += "- x\n";
  all.push_back({"a Markdown list of 60,000 items", "markdown", items});
  for (const update_test::OrdinaryNotes& notes : all) {
    SCOPED_TRACE(notes.name);
    const std::unique_ptr<QTextDocument> unbounded = converted(notes, kUnboundedLayout, nullptr);
    for (int run = 0; run < 2; ++run) {
      const std::unique_ptr<QTextDocument> shown = converted(notes, kLayoutBudget, twice);
      EXPECT_EQ(shown->blockCount(), unbounded->blockCount()) << "run " << run;
      EXPECT_TRUE(shown->toPlainText() == unbounded->toPlainText())
          << "run " << run << ", ending " << shown->toPlainText().right(40).toStdString();
    }
  }
}

}  // namespace
}  // namespace update_bridge
