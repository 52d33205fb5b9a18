// Release notes in the platform's rich text view: the spacing after import,
// list markers kept, no file read for anything the notes name, and no import
// at all into a document that would read them.

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextEdit>
#include <QDir>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextBoundaryFinder>
#include <QTextList>
#include <QTextTable>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/desktop/update/update_ui.hpp"
#include "app/platform/text_view.hpp"
#include "held_conversion.hpp"
#include "machine_load.hpp"
#include "ordinary_notes.hpp"
#include "qt_app.hpp"
#include "temp_folder.hpp"
#include "update_bridge/notes/page.hpp"
#include "update_bridge/notes/document.hpp"
#include "update_bridge/notes/renderer.hpp"
#include "update_bridge/update_bridge.hpp"

namespace update_bridge {
namespace {

struct NotesView : ::testing::Test {
  // As the update panel does: the view's rich document, then the page, as
  // valtrice_sparkle_render_release_notes() shows it.
  void render(std::string_view text, std::string_view format) {
    view.set_html(QString());
    show_release_notes_page(view.document(), release_notes_page(text, format));
  }
  QTextBlock block_starting(const QString& text) {
    for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next()) {
      if (b.text().startsWith(text)) return b;
    }
    ADD_FAILURE() << "no block starts with " << text.toStdString();
    return {};
  }

  bool app_made = (update_test::qt_app(), true);
  app::platform::TextView view{{0, 0, 680, 248}};
};

struct Spacing {
  const char* block;
  double line_height;
  double before;
  double after;
};

TEST_F(NotesView, HeadingsParagraphsAndListItemsGetTheirSpacing) {
  render(
      "# Title\n\n## Section\n\n### Minor\n\nBody text\n\n- outer\n  - inner\n- outer two\n\n"
      "**Bold start** of a paragraph\n",
      "markdown");
  const Spacing expected[] = {
      {"Title", 5, 0, 20},     {"Section", 5, 10, 14}, {"Minor", 5, 8, 12},      {"Body text", 5, 0, 14},
      {"outer two", 4, -1, 8}, {"inner", 4, -1, 6},    {"Bold start", 5, 8, 12},
  };
  for (const Spacing& s : expected) {
    SCOPED_TRACE(s.block);
    const QTextBlockFormat f = block_starting(QString::fromUtf8(s.block)).blockFormat();
    EXPECT_EQ(f.lineHeightType(), QTextBlockFormat::LineDistanceHeight);
    EXPECT_DOUBLE_EQ(f.lineHeight(), s.line_height);
    if (s.before >= 0) {
      EXPECT_DOUBLE_EQ(f.topMargin(), s.before);
    }
    EXPECT_DOUBLE_EQ(f.bottomMargin(), s.after);
  }
  // The items are still list items, so their markers are drawn.
  EXPECT_NE(block_starting("outer two").textList(), nullptr);
  EXPECT_NE(block_starting("inner").textList(), nullptr);
}

TEST_F(NotesView, TaskListsAndStruckTextShowAsTheRendererMeantThem) {
  render("- [ ] todo\n- [x] done\n\n~~old~~ new\n", "markdown");
  EXPECT_EQ(block_starting("todo").blockFormat().marker(), QTextBlockFormat::MarkerType::Unchecked);
  EXPECT_EQ(block_starting("done").blockFormat().marker(), QTextBlockFormat::MarkerType::Checked);
  const QTextBlock struck = block_starting("old");
  EXPECT_TRUE(struck.begin().fragment().charFormat().fontStrikeOut());
  EXPECT_EQ(struck.text(), "old new");
}

TEST_F(NotesView, PlainTextAndTablesSurviveTheImport) {
  render("a & b\n<c>", "plain-text");
  EXPECT_EQ(view.plain_text(), QString("a & b\n<c>"));
  render("| a | b |\n|---|---|\n| 1 | ~~2~~ |\n", "markdown");
  EXPECT_TRUE(view.plain_text().contains('1'));
  EXPECT_TRUE(view.document()->rootFrame()->childFrames().size() == 1);
}

// A code block ends with its last line: no empty line after it.
TEST_F(NotesView, ACodeBlockEndsWithItsLastLine) {
  render("```\nlet a = 1;\nlet b = 2;\n```\n\nAfter the code.\n", "markdown");
  QStringList blocks;
  for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next()) blocks << b.text();
  EXPECT_EQ(blocks, QStringList({"let a = 1;", "let b = 2;", "After the code."}));
}

// Formatting left open in a list item does not take the bullets of the
// items after it (the parser builds it again between the items, the
// items going inside it): every item is an item of the one list, the
// items after it in that formatting, as browsers show them.
TEST_F(NotesView, FormattingLeftOpenInAListItemLeavesEveryItemItsBullet) {
  std::string html = "<ul>\n";
  for (int i = 0; i < 12; ++i)
    html += "<li>" + std::string(i == 1 ? "<b>" : "") + "change " + std::to_string(i) + "</li>\n";
  render(html + "</ul>\n<h2>Fixes</h2>\n<ul>\n<li>a fix</li>\n</ul>\n", "html");
  const QTextList* list = block_starting("change 0").textList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 12);
  EXPECT_EQ(list->format().indent(), 1);
  EXPECT_EQ(block_starting("change 11").textList(), list);
  EXPECT_TRUE(block_starting("change 11").begin().fragment().charFormat().font().bold());
  EXPECT_NE(block_starting("a fix").textList(), nullptr);
  EXPECT_EQ(block_starting("Fixes").textList(), nullptr);
}

// A long table, shown in parts, reads as one: the cells of each column
// start at the same place in every part, and there is no more room
// between two parts than between two rows and the cells' spacing.
TEST_F(NotesView, ALongTableReadsAsOneTable) {
  std::string markdown = "| Issue | Area | Change |\n|---:|:---|:---|\n";
  for (int i = 0; i < 300; ++i) {
    markdown += "| #" + std::to_string(5000 + i) + " | " + std::string(i % 3 == 0 ? "Sign-in" : "Chat") +
                " | A change made to the " + std::string(i % 7 == 0 ? "roster and its members" : "window") + " |\n";
  }
  render(markdown, "markdown");
  const QList<QTextFrame*> parts = view.document()->rootFrame()->childFrames();
  ASSERT_GT(parts.size(), 2);
  QAbstractTextDocumentLayout* layout = view.document()->documentLayout();
  const auto cell = [&](const QTextFrame* part, int row, int column) {
    const QTextTableCell at = qobject_cast<const QTextTable*>(part)->cellAt(row, column);
    return layout->blockBoundingRect(view.document()->findBlock(at.firstPosition()));
  };
  const auto* first = qobject_cast<const QTextTable*>(parts.front());
  ASSERT_NE(first, nullptr);
  const qreal row_gap = cell(first, 2, 0).top() - cell(first, 1, 0).bottom();
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const auto* part = qobject_cast<const QTextTable*>(parts[i]);
    ASSERT_NE(part, nullptr);
    const auto* before = qobject_cast<const QTextTable*>(parts[i - 1]);
    for (int column = 0; column < 3; ++column)
      EXPECT_DOUBLE_EQ(cell(part, 0, column).left(), cell(first, 0, column).left());
    EXPECT_LE(cell(part, 0, 0).top() - cell(before, before->rows() - 1, 0).bottom(),
              row_gap + part->format().cellSpacing())
        << "part " << i;
  }
}

// The Markdown's delimiter row aligns its columns, header and body alike.
TEST_F(NotesView, TableColumnsAreAlignedAsTheirMarkdownSays) {
  render("| a | b | c |\n|:--|:-:|--:|\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |\n", "markdown");
  const auto* table = qobject_cast<QTextTable*>(view.document()->rootFrame()->childFrames().value(0));
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->rows(), 3);
  const Qt::Alignment columns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
  for (int row = 0; row < table->rows(); ++row) {
    for (int column = 0; column < 3; ++column) {
      const QTextBlock cell = table->cellAt(row, column).firstCursorPosition().block();
      const Qt::Alignment sides = Qt::AlignLeft | Qt::AlignHCenter | Qt::AlignRight | Qt::AlignJustify;
      EXPECT_EQ(cell.blockFormat().alignment() & sides, columns[column])
          << "row " << row << ", " << cell.text().toStdString();
    }
  }
}

TEST_F(NotesView, NullArgumentsChangeNothingAndEmptyNotesClearTheOldOnes) {
  render("old notes", "plain-text");
  valtrice_sparkle_render_release_notes(nullptr, "<p>x</p>");
  valtrice_sparkle_render_release_notes(view.document(), nullptr);
  EXPECT_EQ(view.plain_text(), "old notes");
  valtrice_sparkle_render_release_notes(view.document(), release_notes_page("", "plain-text").c_str());
  EXPECT_EQ(view.plain_text(), "");
}

TEST_F(NotesView, ADocumentThatWouldReadFilesGetsNoNotes) {
  QTextDocument plain;
  plain.setPlainText("as it was");
  valtrice_sparkle_render_release_notes(&plain, release_notes_page("<img src=\"x.png\">", "html").c_str());
  EXPECT_EQ(plain.toPlainText(), "as it was");
}

TEST_F(NotesView, TheViewKeepsItsInsets) {
  view.set_text_container_inset({22, 20});
  render("# Title", "markdown");
  EXPECT_DOUBLE_EQ(view.document()->rootFrame()->frameFormat().leftMargin(), 22);
  EXPECT_DOUBLE_EQ(view.document()->rootFrame()->frameFormat().topMargin(), 20);
}

// Text Qt lays out slowly, reshaped before it is: long clusters keep their
// first units and an ellipsis, long blocks are split where a line may
// break, the text otherwise kept.
TEST(NotesText, LongClustersAndBlocksAreReshaped) {
  update_test::qt_app();
  struct Case {
    const char* what;
    QString text;
    // The text once reshaped, blocks joined by "\n".
    QString reshaped;
  };
  const QString marks = QString(100, QChar(0x0301));
  const QString words = QString("word ").repeated(1000);
  const QString lines = QString("line\u2028").repeated(1000);
  // Consonants joined by viramas, which Qt takes for one cluster.
  const QString conjunct = QString::fromUtf8("\xe0\xa4\x95\xe0\xa5\x8d");
  const Case cases[] = {
      {"a stack of marks", "a" + marks + "b", "a" + marks.left(31) + "\u2026b"},
      {"a surrogate pair at the cut",
       "a" + QString(16, QChar(0x0301)) + QString::fromUtf8("\xf0\x9d\x85\xa5").repeated(20),
       "a" + QString(16, QChar(0x0301)) + QString::fromUtf8("\xf0\x9d\x85\xa5").repeated(7) + "\u2026"},
      {"a chain of conjuncts", conjunct.repeated(20) + QString::fromUtf8("\xe0\xa4\x95 a"),
       conjunct.repeated(16) + "\u2026 a"},
      {"words", words, words.left(2000) + "\n" + words.mid(2000, 2000) + "\n" + words.mid(4000)},
      {"lines", lines,
       (QString("line\u2028").repeated(399) + "line\n").repeated(2) + QString("line\u2028").repeated(200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTextDocument document;
    QTextCursor(&document).insertText(c.text);
    ASSERT_TRUE(reshape_text(document));
    QStringList blocks;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) blocks << b.text();
    EXPECT_EQ(blocks.join('\n'), c.reshaped);
  }
  // A line of code without blanks splits between its tokens, never inside
  // a name.
  const QString code = QString("x=identifier_number_one+identifier_number_two;").repeated(100);
  QTextDocument split;
  QTextCursor(&split).insertText(code);
  ASSERT_TRUE(reshape_text(split));
  EXPECT_EQ(split.blockCount(), 3);
  QString joined;
  for (QTextBlock b = split.begin(); b.isValid(); b = b.next()) {
    EXPECT_LE(b.text().size(), 2000);
    joined += b.text();
    if (!b.next().isValid()) break;
    const QChar last = b.text().back();
    const QChar next = b.next().text().front();
    EXPECT_FALSE((last.isLetterOrNumber() || last == u'_') && (next.isLetterOrNumber() || next == u'_'))
        << "split between " << QString(last).toStdString() << " and " << QString(next).toStdString();
  }
  EXPECT_TRUE(joined == code);
  // The parts of a split list item read as one item.
  QTextDocument document;
  QTextCursor cursor(&document);
  cursor.createList(QTextListFormat::ListDisc);
  cursor.insertText(words);
  ASSERT_TRUE(reshape_text(document));
  ASSERT_EQ(document.blockCount(), 3);
  EXPECT_NE(document.begin().textList(), nullptr);
  EXPECT_EQ(document.begin().next().textList(), nullptr);
  EXPECT_EQ(document.begin().blockFormat().bottomMargin(), 0);
  EXPECT_EQ(document.begin().next().blockFormat().topMargin(), 0);
}

// Notes past the document's bounds are cut at the block that passes them,
// the block before ending the notes; a table keeps the rows within the
// cells, or goes whole when none is; whatever spelled them.
TEST(NotesText, NotesPastTheDocumentsBoundsAreCutAtABlock) {
  update_test::qt_app();
  const auto cut = [](const QString& html, const DocumentBounds& bounds) {
    QTextDocument document;
    document.setHtml(html);
    if (cut_to_bounds(document, bounds)) end_with_ellipsis(document);
    return document.toPlainText();
  };
  const DocumentBounds two_blocks{.blocks = 2, .table_cells = 100};
  EXPECT_EQ(cut("<p>one</p><p>two</p><p>three</p>", two_blocks), "one\ntwo\u2026");
  EXPECT_EQ(cut("<p>one</p><p>two</p>", two_blocks), "one\ntwo") << "within: nothing cut, no ellipsis";
  EXPECT_EQ(cut("<ul><li>a<li>b<li>c</ul>", two_blocks), "a\nb\u2026");
  const QString table =
      "<p>before</p><table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr>"
      "<tr><td>e</td><td>f</td></tr></table><p>after</p>";
  const DocumentBounds four_cells{.blocks = 100, .table_cells = 4};
  QTextDocument rows;
  rows.setHtml(table);
  ASSERT_TRUE(cut_to_bounds(rows, four_cells));
  const auto* kept = qobject_cast<QTextTable*>(rows.rootFrame()->childFrames().value(0));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->rows(), 2) << "the rows within the cells";
  EXPECT_FALSE(rows.toPlainText().contains("after"));
  EXPECT_EQ(cut(table, {.blocks = 100, .table_cells = 1}), "before\u2026") << "no row within: the table goes";
  EXPECT_EQ(cut(table, {.blocks = 2, .table_cells = 100}), "before\u2026") << "a block in a table: the table goes";
}

// Changes of direction are the runs of one direction and level the bidi
// algorithm resolves in each block: letters of both directions in turn,
// digits after right-to-left letters, Arabic digits among Latin letters
// (each a level of its own however ICU shows them) make as many; digits
// among Latin letters none. The notes end before the run past the bound,
// in an ellipsis.
TEST(NotesText, ChangesOfDirectionAreTheRunsTheBidiAlgorithmResolves) {
  update_test::qt_app();
  struct Case {
    const char* what;
    QString html;
    std::size_t bound;
    QString kept;
  };
  const QString alef = QString::fromUtf8("\xd7\x90");
  const QString bet = QString::fromUtf8("\xd7\x91");
  const QString gimel = QString::fromUtf8("\xd7\x92");
  const QString arabic_digit = QString::fromUtf8("\xd9\xa3");
  const Case cases[] = {
      {"Latin and Hebrew letters in turn", "<p>a" + alef + "b" + bet + "c</p>", 2, "a" + alef + "b"},
      {"Arabic digits among Latin letters", "<p>a" + arabic_digit + "b" + arabic_digit + "c</p>", 2,
       "a" + arabic_digit + "b"},
      {"digits among Hebrew letters", "<p>" + alef + "1" + bet + "2" + gimel + "</p>", 2, alef + "1" + bet},
      {"digits among Latin letters", "<p>a1b2c3 d4</p>", 0, "a1b2c3 d4"},
      {"counted over the blocks", "<p>a" + alef + "</p><p>b" + bet + "</p>", 1, "a" + alef + "\nb"},
      // Qt lays a table's cells out three times: each change counts three,
      // and the rows before the one past the bound stay.
      {"in a table's cells", "<table><tr><td>a" + alef + "</td></tr><tr><td>b" + bet + "</td></tr></table>", 5,
       "\na" + alef + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTextDocument document;
    document.setHtml(c.html);
    QTextDocument whole;
    whole.setHtml(c.html);
    const bool cut = cut_at_direction_changes(document, c.bound);
    EXPECT_EQ(cut, c.kept != whole.toPlainText());
    EXPECT_EQ(document.toPlainText(), cut ? c.kept + u'\u2026' : c.kept);
  }
}

// Qt lays a table's cells out three times, decoding each colour glyph in
// them each time: a cluster drawn from a colour font in a table counts
// three, and the notes end at the row of the one that passes the bound, the
// rows before it kept.
TEST(NotesText, ColourGlyphsInATableCountEachTimeQtLaysTheCellsOut) {
  update_test::qt_app();
  if (!update_test::with_fallback_fonts()) GTEST_SKIP() << "Debian's Noto fonts are missing";
  std::string html;
  for (int i = 0; i < 800; ++i) html += "<tr><td>\xf0\x9f\x9a\x80</td></tr>";
  QTextFrameFormat frame;
  frame.setMargin(20);
  const std::unique_ptr<QTextDocument> notes = release_notes_document(
      "<p>before</p><table>" + html + "</table><p>after</p>", "html", {QFont(), 680, frame, {}, kUnboundedLayout});
  // The table's parts: 256 rows of one cell each.
  std::size_t rows = 0;
  for (QTextFrame* frame : notes->rootFrame()->childFrames()) {
    const auto* table = qobject_cast<QTextTable*>(frame);
    ASSERT_NE(table, nullptr);
    rows += std::size_t(table->rows());
  }
  EXPECT_EQ(rows, FontBounds{}.colour_clusters / 3) << "the rows within the bound";
  EXPECT_TRUE(notes->toPlainText().endsWith(u'\u2026'));
  EXPECT_FALSE(notes->toPlainText().contains(u"after"));
}

// Notes cut in a table or after it end in one ellipsis, after the table:
// none where the parser moves text written between a table's rows, before
// the table.
TEST(NotesText, NotesCutInATableEndInOneEllipsisAfterIt) {
  update_test::qt_app();
  std::string html_rows;
  for (int i = 0; i < 13'000; ++i) html_rows += "<tr><td>row " + std::to_string(i) + "</td></tr>";
  struct Case {
    const char* what;
    const char* format;
    std::string notes;
  };
  const Case cases[] = {
      {"a Markdown changelog of 209 KB, one table", "markdown", "Intro.\n\n" + update_test::table_of_changes(3100)},
      {"an HTML table of 13,000 rows", "html", "<p>Intro.</p><table>" + html_rows + "</table>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<QTextDocument> notes = release_notes_document(c.notes, c.format);
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->begin().text(), "Intro.");
    const QString text = notes->toPlainText();
    EXPECT_EQ(text.count(u'\u2026'), 1);
    const auto* table = qobject_cast<QTextTable*>(notes->rootFrame()->childFrames().value(0));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(notes->lastBlock().text(), u"\u2026");
    EXPECT_GT(notes->lastBlock().position(), table->lastPosition());
  }
}

// A long bulleted list, written for the importer in parts, is laid out as
// one list: every item in the same list style and indent, the items evenly
// spaced. Numbered items are numbered on up to their bound, where the
// notes end, cut; a list of more items than the document may hold ends at
// its blocks.
TEST(NotesText, LongListsReadAsOneListAndEndAtTheirBounds) {
  update_test::qt_app();
  app::platform::TextView view({0, 0, 680, 248});
  view.set_text_container_inset({22, 20});
  view.set_html(QString());
  // With no budget of time: what the counts keep.
  NotesLayout layout = NotesLayout::of(*view.document());
  layout.budget = kUnboundedLayout;
  // Converted on a thread of their own, as the renderer converts them:
  // this thread loads none of their fonts.
  const auto converted = [&](const std::string& text, std::string_view format) {
    std::unique_ptr<QTextDocument> notes;
    QThread* const main = QThread::currentThread();
    std::thread([&] {
      notes = release_notes_document(text, format, layout);
      notes->moveToThread(main);
    }).join();
    return notes;
  };
  const auto items = [](int count, bool numbered) {
    std::string markdown;
    for (int i = 1; i <= count; ++i) markdown += (numbered ? std::to_string(i) + "." : "-") + " a change\n";
    return markdown;
  };

  const std::unique_ptr<QTextDocument> bulleted = converted(items(1000, false) + "\nafter\n", "markdown");
  std::vector<qreal> tops;
  for (QTextBlock block = bulleted->begin(); block.isValid(); block = block.next()) {
    const QTextList* list = block.textList();
    if (list == nullptr) continue;
    EXPECT_EQ(list->format().style(), QTextListFormat::ListDisc);
    EXPECT_EQ(list->format().indent(), 1);
    tops.push_back(bulleted->documentLayout()->blockBoundingRect(block).top());
  }
  ASSERT_EQ(tops.size(), 1000u);
  for (std::size_t i = 2; i < tops.size(); ++i) {
    ASSERT_DOUBLE_EQ(tops[i] - tops[i - 1], tops[1] - tops[0]) << "item " << i;
  }
  EXPECT_EQ(bulleted->lastBlock().text(), "after");

  const std::unique_ptr<QTextDocument> numbered = converted(items(3500, true), "markdown");
  const QTextBlock last = numbered->lastBlock();
  ASSERT_NE(last.textList(), nullptr);
  EXPECT_EQ(last.textList()->count(), 3000);
  EXPECT_EQ(last.textList()->itemText(last), "3000.");
  EXPECT_EQ(last.text(), u"a change\u2026");

  std::string html = "<ul>";
  for (int i = 0; i < 30'000; ++i) html += "<li>x";
  const std::unique_ptr<QTextDocument> longest = converted(html, "html");
  EXPECT_EQ(std::size_t(longest->blockCount()), DocumentBounds{}.blocks);
  EXPECT_EQ(longest->lastBlock().text(), u"x\u2026");
}

// Notes handed to the view are drawn as they are, and still selected with
// the pointer and copied with the keys.
TEST(NotesPane, HandedNotesAreSelectedWithThePointerAndCopied) {
  update_test::qt_app();
  app::platform::TextView view({0, 0, 680, 248});
  std::unique_ptr<QTextDocument> notes = new_notes_document();
  notes->setHtml("<p>first words</p><p>second</p>");
  view.show_document(std::move(notes));
  view.show();
  // What the view shows at its top left: the pane, the editor hidden.
  QWidget* pane = view.childAt(QPoint(5, 5));
  ASSERT_NE(pane, nullptr);
  ASSERT_NE(pane, static_cast<QWidget*>(view.editor()));
  const QPointF start = view.document()->documentLayout()->blockBoundingRect(view.document()->begin()).topLeft();
  const QPointF end = view.document()->documentLayout()->blockBoundingRect(view.document()->lastBlock()).bottomRight();
  QMouseEvent press(QEvent::MouseButtonPress, start + QPointF(1, 2), pane->mapToGlobal(start), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(pane, &press);
  QMouseEvent move(QEvent::MouseMove, end - QPointF(1, 2), pane->mapToGlobal(end), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(pane, &move);
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
  QCoreApplication::sendEvent(pane, &copy);
  const QString dragged = QGuiApplication::clipboard()->text();
  QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
  QCoreApplication::sendEvent(pane, &all);
  QCoreApplication::sendEvent(pane, &copy);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "first words\nsecond");
  EXPECT_TRUE(dragged.startsWith("first words\nsecon")) << dragged.toStdString();
  EXPECT_EQ(view.plain_text(), "first words\nsecond");
}

// Watches a folder for any file being opened.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS);
  }
  ~OpenWatch() { ::close(fd_); }
  // The names opened or read since the last call.
  std::vector<std::string> opened() {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
      for (char* p = buffer; p < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        names.emplace_back(event->len ? event->name : "");
        p += sizeof(inotify_event) + event->len;
      }
    }
    return names;
  }

 private:
  int fd_;
};

TEST_F(NotesView, NotesNamingLocalFilesReadNone) {
  update_test::TempFolder temp;
  QImage(8, 8, QImage::Format_RGB32).save(QString::fromStdString((temp / "secret.png").string()));
  update_test::write_file(temp / "style.css", "p { color: red; }");
  const std::string folder = temp.path().string();
  const QString previous = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(folder));
  OpenWatch watch(folder);

  const std::string html = "<link rel=\"stylesheet\" href=\"" + folder +
                           "/style.css\">"
                           "<p><img src=\"file://" +
                           folder +
                           "/secret.png\"><img src=\"secret.png\">"
                           "<img src=\"" +
                           folder +
                           "/secret.png\"></p>"
                           "<p style=\"background-image: url(secret.png)\">text</p>";
  render(html, "html");
  (void)view.document()->documentLayout()->documentSize();
  view.show();
  (void)view.grab();
  render("![x](secret.png)", "markdown");
  (void)view.document()->documentLayout()->documentSize();
  (void)view.grab();
  QDir::setCurrent(previous);

  EXPECT_TRUE(watch.opened().empty());
  const QImage shown = view.document()->resource(QTextDocument::ImageResource, QUrl("secret.png")).value<QImage>();
  EXPECT_EQ(shown.size(), QSize(1, 1));
  // The watch does see a file being opened.
  (void)update_test::read_file(temp / "style.css");
  EXPECT_FALSE(watch.opened().empty());
}

}  // namespace
}  // namespace update_bridge
