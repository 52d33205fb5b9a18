// Release notes' HTML as Qt's importer gets it: rebuilt from an HTML5
// parse, with only the elements notes are written with, no style, no
// attribute but a link's address, a task item's box and a cell's
// alignment, nesting capped. What is kept is checked without a budget of
// processor time; the budget on its own, with inputs far past it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "update_bridge/notes/page.hpp"
#include "update_bridge/notes/bounds.hpp"
#include "update_bridge/notes/page_work.hpp"
#include "update_bridge/notes/elements.hpp"
#include "update_bridge/notes/markdown.hpp"
#include "update_bridge/notes/sanitize.hpp"

namespace update_bridge {
namespace {

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

constexpr std::size_t kAll = std::size_t(-1);
constexpr SanitizeLimits kNoLimit{
    .page = {.bytes = kAll, .tag_starts = kAll, .work = kAll, .attribute_pairs = kAll, .allocations = kAll}};

std::string sanitized(std::string_view html) { return sanitized_notes_body(html, kNoLimit).value().html; }

TEST(SanitizedNotes, KeepsWhatNotesAreWrittenWith) {
  struct Case {
    const char* html;
    const char* kept;
  };
  const Case cases[] = {
      {"<h2>New</h2><p>Joins are <strong>faster</strong> and <em>safer</em>.</p>",
       "<h2>New</h2><p>Joins are <strong>faster</strong> and <em>safer</em>.</p>"},
      {"<ul><li>one<ul><li>two</li></ul></li></ul><ol><li>three</li></ol>",
       "<ul><li>one<ul><li>two</li></ul></li></ul><ol><li>three</li></ol>"},
      {"<table><thead><tr><th>a</th></tr></thead><tbody><tr><td>1</td></tr></tbody></table>",
       "<table><tr><th>a</th></tr><tr><td>1</td></tr></table>"},
      // The line feed that ends a code block ends its last line.
      {"<blockquote><p>q</p></blockquote><pre><code>a  b\n</code></pre><hr>a<br>b",
       "<blockquote><p>q</p></blockquote><pre>\n<code>a  b</code></pre><hr>a<br>b"},
      {"<del>old</del> <strike>older</strike> <s>oldest</s> <kbd>F1</kbd>",
       "<s>old</s> <s>older</s> <s>oldest</s> <code>F1</code>"},
      {"<section><p>a</p></section><span>b</span>", "<div><p>a</p></div>b"},
      // The Markdown renderer's task list.
      {"<ul>\n<li><input type=\"checkbox\" disabled=\"\" /> todo</li>\n"
       "<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> done</li>\n</ul>",
       "<ul>\n<li class=\"unchecked\">todo</li>\n<li class=\"checked\">done</li>\n</ul>"},
      {"<a href=\"https://valtrice.example/notes?a=1&amp;b=2\">notes</a> <a href=\"mailto:x@example.org\">mail</a>",
       "<a href=\"https://valtrice.example/notes?a=1&amp;b=2\">notes</a> <a href=\"mailto:x@example.org\">mail</a>"},
      {"a &lt; b &amp;&amp; c &gt; d &quot;e&quot; &eacute;", "a &lt; b &amp;&amp; c &gt; d \"e\" \xc3\xa9"},
      {"<table><tr><th align=\"left\">a</th><th align=\"CENTER\">b</th><td align=right>c</td></tr></table>",
       "<table><tr><th align=\"left\">a</th><th align=\"center\">b</th><td align=\"right\">c</td></tr></table>"},
      // A numbered list that starts at another number than 1 writes its
      // own numbers, at the start of each item's text.
      {"<ol start=\"5\"><li>five</li><li><p>six</p></li></ol><ol start=1><li>one</li></ol>",
       "<ul style=\"list-style-type: none\"><li>5. five</li><li><p>6. six</p></li></ul><ol><li>one</li></ol>"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitized(c.html), c.kept) << c.html;
}

// A numbered list shows the numbers its notes give: a start of 0 or less
// and items that set their number write their own numbers, each before
// its item's first text, whatever blanks come before it.
TEST(SanitizedNotes, NumberedListsShowTheNumbersTheirNotesGive) {
  const std::string own = "<ul style=\"list-style-type: none\">";
  struct Case {
    const char* what;
    std::string html;
    std::string kept;
  };
  const Case cases[] = {
      {"from 0", "<ol start=\"0\"><li>zero</li><li>one</li></ol>", own + "<li>0. zero</li><li>1. one</li></ul>"},
      {"from 0 in Markdown", markdown_html("0. zero\n1. one\n").html,
       own + "\n<li>0. zero</li>\n<li>1. one</li>\n</ul>\n"},
      {"from below 0", "<ol start=\" -2x\"><li>a</li><li>b</li></ol>", own + "<li>-2. a</li><li>-1. b</li></ul>"},
      {"items on lines of their own", "<ol start=\"5\">\n  <li>\n    <p>five</p>\n  </li>\n</ol>",
       own + "\n  <li>\n    <p>5. five</p>\n  </li>\n</ul>"},
      {"an item that sets its number", "<ol><li>one</li><li value=\"7\">seven</li><li>eight</li></ol>",
       own + "<li>1. one</li><li>7. seven</li><li>8. eight</li></ul>"},
      {"numbers past a billion", "<ol start=\"9999999999\"><li value=\"x\">one</li></ol>", "<ol><li>one</li></ol>"},
      {"in letters", "<ol type=\"a\"><li>a</li><li>b</li></ol><ol type=\"A\" start=\"27\"><li>aa</li></ol>",
       own + "<li>a. a</li><li>b. b</li></ul>" + own + "<li>AA. aa</li></ul>"},
      {"in Roman numerals", "<ol type=\"I\" start=\"3\"><li>3</li><li>4</li></ol><ol type=\"i\"><li>1</li></ol>",
       own + "<li>III. 3</li><li>IV. 4</li></ul>" + own + "<li>i. 1</li></ul>"},
      {"in letters from 0, which letters cannot write", "<ol type=\"a\" start=\"0\"><li>z</li><li>a</li></ol>",
       own + "<li>0. z</li><li>a. a</li></ul>"},
      {"counting down from the items' count", "<ol reversed><li>three</li><li>two</li><li>one</li></ol>",
       own + "<li>3. three</li><li>2. two</li><li>1. one</li></ul>"},
      {"counting down from its start",
       "<ol reversed start=\"10\"><li>ten</li><li value=\"5\">five</li><li>four</li></ol>",
       own + "<li>10. ten</li><li>5. five</li><li>4. four</li></ul>"},
      // The parser builds formatting left open in an item again between
      // the list and the items after, which are the list's all the same.
      {"counting down, formatting left open in an item",
       "<ol reversed>\n<li><b>three</li>\n<li>two</li>\n<li>one</li>\n</ol>",
       own + "\n<li><b>3. three</b></li>\n<li><b>2. two</b></li>\n<li><b>1. one</b></li>\n</ul>"},
      {"an item that sets its number after formatting left open",
       "<ol>\n<li><i>one</li>\n<li value=\"7\">seven</li>\n</ol>",
       own + "\n<li><i>1. one</i></li>\n<li><i>7. seven</i></li>\n</ul>"},
      {"as Markdown's \"1)\"", markdown_html("1) one\n2) two\n").html,
       own + "\n<li>1) one</li>\n<li>2) two</li>\n</ul>\n"},
      {"as Markdown's \"3)\"", markdown_html("3) three\n").html, own + "\n<li>3) three</li>\n</ul>\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitized(c.html), c.kept) << c.what;
}

TEST(SanitizedNotes, DropsStylesScriptsImagesAndAttributes) {
  struct Case {
    const char* html;
    const char* kept;
  };
  const Case cases[] = {
      {"<style>a { color: red }</style><p style=\"float: left\" class=\"x\" id=\"y\">a</p>", "<p>a</p>"},
      {"<link rel=\"stylesheet\" href=\"file:///etc/x.css\"><p>a<script>alert(1)</script></p>", "<p>a</p>"},
      {"<p><img src=\"file:///etc/hostname\" align=\"left\">a<img style=\"float:left\"></p>", "<p>a</p>"},
      // An image says what it shows, as a browser that shows none does.
      {"<p>See <img src=\"https://example.com/panel.png\" alt=\"the new panel &amp; its &lt;button&gt;\">.</p>",
       "<p>See the new panel &amp; its &lt;button&gt;.</p>"},
      {"<a href=\"javascript:alert(1)\">a</a> <a href=\"file:///etc\">b</a> <a>c</a>", "a b c"},
      {"<iframe src=\"x\">i</iframe><object>o</object><svg><text>s</text></svg><math><mi>m</mi></math>b", "b"},
      {"<form><input value=\"v\"><button>b</button><textarea>t</textarea>text</form>", "text"},
      {"<!-- c --><p title=\"t\" onclick=\"x()\">a</p>", "<p>a</p>"},
      {"<font color=\"red\" face=\"x\">a</font>", "a"},
      {"<td>outside a table</td><tr><td>nor</td></tr>", "outside a tablenor"},
      {"<table><tr><td align=\"justify\" valign=\"top\">a</td></tr></table><p align=\"right\">b</p>",
       "<table><tr><td>a</td></tr></table><p>b</p>"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitized(c.html), c.kept) << c.html;
}

// Tags are read as a browser reads them, once; what is written for the
// importer is spelled plainly, whatever the notes spelled.
// Formatting left open in a list item is built again by the parser
// between the items, and every item after goes inside it: browsers show
// every bullet, the items after in that formatting, and so do the notes,
// however many items leave it open.
TEST(SanitizedNotes, FormattingLeftOpenInAListItemLeavesEveryItemAnItem) {
  const auto items = [](int count, const std::string& open_in, int from) {
    std::string html = "<ul>\n";
    for (int i = 0; i < count; ++i) {
      html += "<li>" + (i >= from ? open_in : "") + "change " + std::to_string(i) + "</li>\n";
    }
    return html + "</ul>\n<p>after</p>";
  };
  const auto count = [](const std::string& text, std::string_view piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(sanitized("<ul>\n<li>one</li>\n<li><b>two</li>\n<li>three</li>\n</ul>"),
            "<ul>\n<li>one</li>\n<li><b>two</b></li>\n<li><b>three</b></li>\n</ul>");
  struct Case {
    const char* what;
    std::string html;
    std::size_t items;
  };
  const Case cases[] = {
      {"<b> left open in the second of twelve", items(12, "<b>", 1), 12},
      {"<strong> left open in each of 300", items(300, "<strong>", 0), 300},
      {"a link left open in each of 300", items(300, "<a href=\"https://example.com/i\">", 0), 300},
      {"<em> and <code> left open in each of 40", items(40, "<em>x <code>", 0), 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string kept = sanitized(c.html);
    EXPECT_EQ(count(kept, "<li>"), c.items);
    EXPECT_EQ(count(kept, "<div>"), 0u) << "an item written as a block of its own";
    EXPECT_NE(kept.find("<p>after</p>"), std::string::npos);
  }
}

// A table longer than a part is written in parts, each as wide as the notes
// and its columns as wide as their widest text across the table makes
// them, every part after the first told by its cell padding; a shorter
// table is written as it is.
TEST(SanitizedNotes, ALongTableIsWrittenInPartsWhoseColumnsAreTheSame) {
  const auto count = [](const std::string& text, std::string_view piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
  };
  std::string markdown = "| Issue | Change |\n|---|---|\n";
  for (int i = 0; i < 300; ++i) markdown += "| #" + std::to_string(5000 + i) + " | A change that was made |\n";
  const std::string kept = sanitized(markdown_html(markdown).html);
  // Parts of 2,000 characters of text: 65 rows of some 27 each.
  EXPECT_TRUE(kept.starts_with("<table width=\"100%\">")) << kept.substr(0, 40);
  EXPECT_EQ(count(kept, "<table"), 5u);
  EXPECT_EQ(count(kept, "</table><table width=\"100%\" cellpadding=\"1\">"), 4u);
  EXPECT_EQ(count(kept, "<tr>"), 301u) << "every row";
  // Each part's first row sets the widths, the same in each.
  EXPECT_EQ(count(kept, " width=\"23%\">"), 5u);
  EXPECT_EQ(count(kept, " width=\"77%\">"), 5u);
  EXPECT_NE(kept.find("cellpadding=\"1\"><tr>\n<td width=\"23%\">#5064</td>\n<td width=\"77%\">A change"),
            std::string::npos);
  // Wider than a line, the short columns keep what they need.
  EXPECT_EQ(elements::column_shares({5, 15}), (std::vector<int>{29, 71}));
  EXPECT_EQ(elements::column_shares({5, 60, 60, 6}), (std::vector<int>{8, 42, 41, 9}));
  // A table of one part is written as it is.
  EXPECT_EQ(count(sanitized(markdown_html("| a | b |\n|---|---|\n| 1 | 2 |\n").html), "width"), 0u);
  // A row no part could divide (a page laid out in a table) is written as
  // its cells' blocks, and so is the rest of its table; a row up to that
  // length stays a row.
  const auto table = [](std::size_t long_cell) {
    return "<table><tr><th>Notes</th><td>" + std::string(long_cell, 'x') + "</td></tr><tr><td>b</td></tr></table>";
  };
  EXPECT_TRUE(sanitized(table(kTableRowCharacters - 5)).starts_with("<table width=\"100%\"><tr><th"));
  EXPECT_EQ(sanitized(table(kTableRowCharacters - 4)),
            "<div>Notes</div><div>" + std::string(kTableRowCharacters - 4, 'x') + "</div><div>b</div>");
}

TEST(SanitizedNotes, OddSpellingsAreReadAsABrowserReadsThem) {
  struct Case {
    std::string html;
    std::string kept;
  };
  const Case cases[] = {
      {"< table><tr><td>", "&lt; table&gt;"},
      {"<'table'>x", "&lt;'table'&gt;x"},
      {"<&#116;able>x", "&lt;table&gt;x"},
      {"<!x '><table><tr><td>a</td></tr></table>", "<table><tr><td>a</td></tr></table>"},
      {std::string("<p>a\0b</p>", 10), "<p>ab</p>"},
      {"<P CLASS=x>a<BR/>b</P>", "<p>a<br>b</p>"},
      {"<p>unclosed <b>bold", "<p>unclosed <b>bold</b></p>"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitized(c.html), c.kept) << c.html;
}

// What the importer took minutes or seconds over: nesting it honoured
// style rules for, elements HTML5 closes and the importer nested, tables in
// tables.
TEST(SanitizedNotes, NestingIsCappedAndWhatHtmlClosesIsNotNested) {
  // Links and headings close the one before them.
  EXPECT_EQ(sanitized(repeated("<a href=\"https://a.example\">x", 3)),
            repeated("<a href=\"https://a.example\">x</a>", 3));
  EXPECT_EQ(sanitized(repeated("<h1>x", 3)), repeated("<h1>x</h1>", 3));
  // Lists nest no deeper than the depth; the rest keeps its text.
  const std::string lists = sanitized(repeated("<ul><li>x", 999));
  EXPECT_EQ(lists, repeated("<ul><li>x", 6) + repeated("x", 993) + repeated("</li></ul>", 6));
  const std::string blocks = sanitized(repeated("<div>", 5000) + "deep");
  EXPECT_EQ(blocks, repeated("<div>", 12) + "deep" + repeated("</div>", 12));
  // Formatting inside the same adds nothing.
  EXPECT_EQ(sanitized(repeated("<b><i>", 2500) + "deep"), "<b><i>deep</i></b>");
  // A table holds no table: the inner one's cells stay apart as text.
  EXPECT_EQ(sanitized("<table><tr><td>a<table><tr><td>b</td><td>c</td></tr></table></td></tr></table>"),
            "<table><tr><td>a b c</td></tr></table>");
  EXPECT_EQ(sanitized(repeated("<table><tr><td>", 3000)),
            "<table><tr><td>" + repeated(" ", 2999) + "</td></tr></table>");
}

// The parser builds a node for every element it reconstructs to repair
// misnested formatting: paragraphs each leaving a bold element of its own
// open make it rebuild every one before in each paragraph, as many nodes
// as the square of their count. The page's count of what it allocates
// sees that before it runs: the notes end at the paragraph that passes
// it, and the parse, which counts as it goes, finds no more than was
// counted. A parse no longer wanted is abandoned, and the memory it held
// is freed (the sanitizers' build checks).
TEST(SanitizedNotes, AParseIsGivenWhatItBuildsWithinItsCountAndStopsWhenNoLongerWanted) {
  const auto left_open = [](int paragraphs) {
    std::string page;
    for (int i = 0; i < paragraphs; ++i) page += "<p><b id=" + std::to_string(i) + ">x";
    return page;
  };
  const SanitizedNotes many = sanitized_notes_body(left_open(1000)).value();
  EXPECT_TRUE(many.cut);
  EXPECT_LE(many.allocations, PageBounds{}.allocations);
  EXPECT_GT(std::count(many.html.begin(), many.html.end(), 'x'), 100);
  const SanitizedNotes few = sanitized_notes_body(left_open(100)).value();
  EXPECT_FALSE(few.cut);
  EXPECT_LE(few.allocations, page_work(left_open(100)).allocations);
  std::string changelog = "<h1>Changes</h1><ul>";
  for (int i = 0; i < 1200; ++i) {
    changelog += "<li><b>Change " + std::to_string(i) + "</b>: joining is faster, <code>thing_" + std::to_string(i) +
                 "()</code> fixed; see <a href=\"https://example.com/issues/" + std::to_string(i) + "\">#" +
                 std::to_string(i) + "</a>.</li>\n";
  }
  EXPECT_FALSE(sanitized_notes_body(changelog + "</ul>").value().cut);
  // A parse no longer wanted.
  EXPECT_FALSE(sanitized_notes_body("<p>x</p>", kNoLimit, [] { return false; }).has_value());
  EXPECT_TRUE(sanitized_notes_body("<p>x</p>", kNoLimit, [] { return true; }).has_value());
}

// Qt adds a list item in time that grows with the items already in its
// list: a long bulleted list is written in parts, each going on from the
// one before; numbered items, which cannot be, and blocks in all end the
// notes at their bounds, everything open closed.
TEST(SanitizedNotes, LongListsAreWrittenInPartsAndNumberedItemsAndBlocksEndAtTheirBounds) {
  const auto repeated = [](std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
  };
  const auto part = [&](int items) { return repeated("<li>x</li>", items); };
  const std::string more = "</ul><ul class=\"part\">";
  struct Case {
    std::string html;
    SanitizeLimits limits;
    std::string kept;
    bool cut;
  };
  const Case cases[] = {
      {"<ul>" + part(130) + "</ul><p>after</p>", kNoLimit,
       "<ul>" + part(64) + more + part(64) + more + part(2) + "</ul><p>after</p>", false},
      {"<ul><li>a<ul>" + part(65) + "</ul></li><li>b</li></ul>", kNoLimit,
       "<ul><li>a<ul>" + part(64) + more + part(1) + "</ul></li><li>b</li></ul>", false},
      {"<ol>" + part(130) + "</ol>", kNoLimit, "<ol>" + part(130) + "</ol>", false},
      {"<ol>" + part(3) + "</ol><ol>" + part(3) + "</ol><p>after</p>",
       {.document = {.numbered_items = 4}},
       "<ol>" + part(3) + "</ol><ol>" + part(1) + "</ol>",
       true},
      {"<blockquote><p>a</p><p>b</p><p>c</p></blockquote><p>d</p>",
       {.document = {.blocks = 3}},
       "<blockquote><p>a</p><p>b</p></blockquote>",
       true},
      {"<p>a</p><hr><ul><li>b</li><li>c</li></ul>",
       {.document = {.blocks = 3}},
       "<p>a</p><hr><ul><li>b</li></ul>",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    const SanitizedNotes notes = sanitized_notes_body(c.html, c.limits).value();
    EXPECT_EQ(notes.html, c.kept);
    EXPECT_EQ(notes.cut, c.cut);
  }
  // The page says where the notes end early.
  EXPECT_TRUE(sanitized_release_notes_page(release_notes_page(repeated("1. x\n", 3001), "markdown")).value().cut);
}

// What Qt builds of the notes is counted as they are written for it, and
// the notes end before what passes a bound: a line of preformatted text
// or a paragraph separator, however written, is a block, and a table's
// rows are as wide as its widest; a numbered list that writes its own
// numbers goes on in parts.
TEST(SanitizedNotes, WhatQtBuildsIsCountedAsItIsWrittenAndTheNotesEndAtItsBounds) {
  const std::string separator = "\xe2\x80\xa9";
  struct Case {
    const char* what;
    std::string html;
    DocumentBounds bounds;
    std::string kept;
  };
  const Case cases[] = {
      {"lines of preformatted text", "<pre>a\nb\nc\nd</pre><p>e</p>", {.blocks = 3}, "<pre>\na\nb\nc</pre>"},
      {"paragraph separators",
       "<p>a" + separator + "b" + separator + "c</p><p>d</p>",
       {.blocks = 2},
       "<p>a" + separator + "b</p>"},
      {"paragraph separators written as references, in preformatted text",
       "<pre>a&#x2029;b\nc</pre>",
       {.blocks = 2},
       "<pre>\na" + separator + "b</pre>"},
      {"line breaks", "<p>a<br>b<br>c</p><p>d</p>", {.line_breaks = 1}, "<p>a<br>b</p>"},
      {"rows as wide as the widest",
       "<table><tr><td>a</td></tr><tr><td>b</td><td>c</td></tr><tr><td>d</td></tr></table>",
       {.table_cells = 4},
       "<table><tr><td>a</td></tr><tr><td>b</td><td>c</td></tr></table>"},
      {"tables, each a frame whatever it holds",
       "<table><tr><td>a</td></tr></table><table><tr><td>b</td></tr></table>",
       {.tables = 1},
       "<table><tr><td>a</td></tr></table>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SanitizedNotes notes = sanitized_notes_body(c.html, {.document = c.bounds}).value();
    EXPECT_EQ(notes.html, c.kept);
    EXPECT_EQ(notes.cut, c.kept != sanitized(c.html));
  }
  std::string items;
  for (int i = 0; i < 70; ++i) items += "<li>x</li>";
  const std::string own = sanitized("<ol start=\"3\">" + items + "</ol>");
  EXPECT_NE(own.find("<li>66. x</li></ul><ul class=\"part\" style=\"list-style-type: none\"><li>67. x</li>"),
            std::string::npos)
      << own;
}

// The Markdown renderer writes the alignment of a table's columns on each
// cell, which the page keeps.
TEST(SanitizedNotes, TableColumnsKeepTheAlignmentTheirMarkdownGives) {
  const std::string page = release_notes_page("| a | b | c | d |\n|:--|:-:|--:|---|\n| 1 | 2 | 3 | 4 |\n", "markdown");
  const std::string html = sanitized_release_notes_page(page, kNoLimit).value().html;
  EXPECT_NE(html.find("<tr>\n<th align=\"left\">a</th>\n<th align=\"center\">b</th>\n<th align=\"right\">c</th>\n"
                      "<th>d</th>\n</tr>"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("<tr>\n<td align=\"left\">1</td>\n<td align=\"center\">2</td>\n<td align=\"right\">3</td>\n"
                      "<td>4</td>\n</tr>"),
            std::string::npos)
      << html;
}

TEST(SanitizedNotes, CountsTheCharactersOfItsText) {
  EXPECT_EQ(sanitized_notes_body("<p>a&amp;b</p>\xc3\xa9\xf0\x9f\x87\xba<br>", kNoLimit).value().characters,
            3u + 1 + 2 + 1);
}

// The page the importer reads: the template's own style, the sanitized
// body.
TEST(SanitizedNotes, APageKeepsItsTemplateAndLosesTheNotesStyles) {
  const std::string written = release_notes_page("<style>p{color:red}</style><p style=\"x\">a</p>", "html");
  const SanitizedPage page = sanitized_release_notes_page(written, kNoLimit).value();
  EXPECT_EQ(page.html, release_notes_page("<p>a</p>", "html"));
  EXPECT_EQ(page.characters, 1u);
}

}  // namespace
}  // namespace update_bridge
