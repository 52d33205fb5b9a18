// Release notes as authors write them, through the update panel's own path
// (converted on the renderer's thread, handed to the panel's view): HTML
// blocks in Markdown, long emoji-rich changelogs, tables of changes and
// plain text shown formatted and whole up to the page's bounds, and notes
// past them shown formatted from their beginning, cut.

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <chrono>
#include <functional>
#include <string>

#include "app/desktop/update/update_ui.hpp"
#include "document_walk.hpp"
#include "notes_that_held.hpp"
#include "ordinary_notes.hpp"
#include "qt_app.hpp"

namespace {

// What the view shows, read from its document.
struct Shown {
  QString text;
  int list_items = 0;
  int tables = 0;
  int table_rows = 0;
  int links = 0;
  int images = 0;
  QStringList addresses;
};

Shown read(const QTextDocument& document) {
  Shown shown;
  shown.text = document.toPlainText();
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    shown.list_items += block.textList() != nullptr;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      shown.images += format.isImageFormat();
      if (format.isAnchor()) {
        ++shown.links;
        shown.addresses << format.anchorHref();
      }
    }
  }
  // A long table is shown in parts with no room between them: one table
  // as the reader sees it.
  shown.tables = update_test::tables_as_shown(document);
  for (QTextFrame* frame : document.rootFrame()->childFrames()) {
    if (const auto* table = qobject_cast<QTextTable*>(frame)) shown.table_rows += table->rows();
  }
  return shown;
}

// The entries of a Markdown list, one a line.
int entries(const std::string& markdown) {
  int count = 0;
  for (std::size_t at = markdown.find("\n- "); at != std::string::npos; at = markdown.find("\n- ", at + 1)) ++count;
  return count;
}

// The panel's view, given `text` in `format` as the update events give it;
// what it shows once the notes are there.
Shown show(const std::string& text, const std::string& format) {
  OpenNotesPanel panel;
  const QTextDocument* before = panel.view->document();
  app::desktop::render_release_notes(panel.view, text, format);
  EXPECT_TRUE(update_test::run_until([&] { return panel.view->document() != before; }, std::chrono::minutes(2)));
  (void)panel.scroll.grab();
  return read(*panel.view->document());
}

TEST(NotesInThePanel, NotesAsAuthorsWriteThemAreShownFormattedAndWholeUpToThePagesBounds) {
  update_test::qt_app();
  const std::string changelog = update_test::emoji_changelog(150'000);
  const std::string plain = update_test::plain_changes(100'000);
  const std::string past = update_test::markdown_changelog(300 * 1024);
  struct Case {
    const char* what;
    std::string text;
    const char* format;
    std::function<void(const Shown&)> check;
  };
  const Case cases[] = {
      {"HTML blocks in Markdown, sanitized", update_test::notes_with_html_blocks(), "markdown",
       [](const Shown& s) {
         for (const char* kept : {"Thanks to all 120 contributors who made this release!",
                                  "Windows 7 is no longer supported.", "Full list of changes", "Faster joins",
                                  "First line\nsecond line", "Download", "Bold text after the blocks."}) {
           EXPECT_TRUE(s.text.contains(QString::fromUtf8(kept))) << kept;
         }
         EXPECT_EQ(s.list_items, 2);
         for (const char* removed : {"hidden script", "hidden link", "color: red", "<", "tracker"}) {
           EXPECT_FALSE(s.text.contains(QString::fromUtf8(removed))) << removed;
         }
         EXPECT_EQ(s.images, 0);
         for (const QString& address : s.addresses)
           EXPECT_FALSE(address.contains("javascript")) << address.toStdString();
       }},
      {"a Markdown changelog of 150 KB, an emoji on every entry", changelog, "markdown",
       [&](const Shown& s) {
         EXPECT_EQ(s.list_items, entries(changelog)) << "every entry a list item";
         EXPECT_TRUE(s.text.contains(QString::fromUtf8(update_test::changelog_emoji()[1])));
         EXPECT_TRUE(s.text.contains(QString::fromUtf8(update_test::changelog_emoji()[5])));
         const std::string last = changelog.substr(changelog.rfind("(#"), 7);
         EXPECT_TRUE(s.text.contains(QString::fromStdString(last))) << "the last entry, " << last;
         EXPECT_FALSE(s.text.endsWith(u'\u2026')) << "cut";
         EXPECT_FALSE(s.text.contains("**")) << "shown as its source";
       }},
      {"a table of 1,000 changes", update_test::table_of_changes(1000), "markdown",
       [](const Shown& s) {
         EXPECT_EQ(s.tables, 1);
         EXPECT_EQ(s.table_rows, 1001) << "the header and every row";
         EXPECT_TRUE(s.text.contains("#5999"));
         EXPECT_FALSE(s.text.contains('|')) << "shown as its source";
       }},
      {"100 KB of plain text", plain, "plain-text",
       [&](const Shown& s) {
         EXPECT_EQ(s.text.size(), QString::fromStdString(plain).size());
         EXPECT_TRUE(s.text == QString::fromStdString(plain)) << "ending " << s.text.right(40).toStdString();
       }},
      {"a Markdown changelog of 300 KB", past, "markdown",
       [&](const Shown& s) {
         EXPECT_TRUE(s.text.endsWith(u'\u2026')) << "cut, ending " << s.text.right(40).toStdString();
         EXPECT_TRUE(s.text.startsWith("Valtrice changelog"));
         EXPECT_GT(s.list_items, 1000) << "formatted";
         EXPECT_FALSE(s.text.contains("**") || s.text.contains("](")) << "shown as its source";
         // Cut near the page's bounds (256 KB of Markdown), not far short of it.
         EXPECT_GT(s.list_items, entries(past) * 3 / 4);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.check(show(c.text, c.format));
  }
}

}  // namespace
