// The release-notes page: the format chosen, plain text escaped, Markdown
// with its three extensions and its HTML sanitized as HTML notes are, HTML
// kept, NULs removed, notes past the bounds cut.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "heavy_notes.hpp"
#include "ordinary_notes.hpp"
#include "update_bridge/notes/page.hpp"
#include "update_bridge/notes/bounds.hpp"
#include "update_bridge/notes/markdown_bounds.hpp"
#include "update_bridge/notes/page_work.hpp"
#include "update_bridge/notes/sanitize.hpp"

namespace update_bridge {
namespace {

constexpr const char* kHead =
    "<!doctype html>\n"
    "<html><head><meta charset=\"utf-8\"><style>\n"
    "body { margin: 0; color: #dbe7f7; font-family: 'RavovureDarive-Zezeraz', -apple-system, sans-serif; "
    "font-size: 14px; line-height: 22px; }\n"
    "h1, h2, h3 { color: #62c9ff; font-family: 'Eurostile-Bol', -apple-system, sans-serif; }\n"
    "h1 { margin: 0 0 20px; font-size: 20px; line-height: 28px; }\n"
    "h2 { margin: 22px 0 14px; font-size: 17px; line-height: 25px; }\n"
    "h3 { margin: 20px 0 12px; font-size: 15px; line-height: 23px; }\n"
    "p { margin: 0 0 16px; }\n"
    "ul, ol { margin: 10px 0 20px 26px; padding: 0; }\n"
    "li { margin: 8px 0; line-height: 22px; }\n"
    "li ul, li ol { margin-top: 8px; margin-bottom: 8px; }\n"
    "ul.part { margin-top: 0; }\n"
    "blockquote { margin: 20px 0; padding: 10px 14px; border-left: 3px solid #3eb8ff; color: #9fb5cf; }\n"
    "strong { color: #f2f7ff; } code { color: #8edaff; font-family: Menlo, monospace; }\n"
    "a { color: #3eb8ff; text-decoration: none; }\n"
    "</style></head><body>";

std::string page(const std::string& body) { return kHead + body + "</body></html>"; }

// The body between the template's head and tail.
std::string body_of(const std::string& page) {
  const std::string head = kHead;
  EXPECT_EQ(page.substr(0, head.size()), head);
  EXPECT_TRUE(page.ends_with("</body></html>"));
  return page.substr(head.size(), page.size() - head.size() - 14);
}

TEST(ReleaseNotesPage, AnEmptyPlainTextIsTheTemplateAroundAnEmptyParagraph) {
  EXPECT_EQ(release_notes_page("", "plain-text"), page("<p></p>"));
}

TEST(ReleaseNotesPage, PlainTextIsEscapedWithLineBreaks) {
  EXPECT_EQ(body_of(release_notes_page("Fixes & more\nNo <script> here", "plain-text")),
            "<p>Fixes &amp; more<br>No &lt;script&gt; here</p>");
  EXPECT_EQ(body_of(release_notes_page("It's \"new\" — déjà vu", "plain-text")),
            "<p>It&#39;s &quot;new&quot; — déjà vu</p>");
}

TEST(ReleaseNotesPage, TheFormatIsChosenByWhatItContains) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"text/markdown", "<p><em>x</em></p>\n"},
      {"MARKDOWN", "<p><em>x</em></p>\n"},
      {"markdown", "<p><em>x</em></p>\n"},
      {"text/html", "*x*"},
      {"plain-text", "<p>*x*</p>"},
      {"", "<p>*x*</p>"},
      {"rtf", "<p>*x*</p>"},
  };
  for (const auto& [format, body] : cases) EXPECT_EQ(body_of(release_notes_page("*x*", format)), body) << format;
}

TEST(ReleaseNotesPage, MarkdownRendersTablesStrikethroughAndTaskLists) {
  const std::string body = body_of(release_notes_page(
      "| a | b |\n|---|---|\n| 1 | 2 |\n\n~~gone~~\n\n- [ ] todo\n- [x] done\n\nSee[^1].\n", "markdown"));
  EXPECT_NE(body.find("<table>"), std::string::npos) << body;
  EXPECT_NE(body.find("<td>2</td>"), std::string::npos) << body;
  EXPECT_NE(body.find("<del>gone</del>"), std::string::npos) << body;
  EXPECT_NE(body.find("<input type=\"checkbox\" disabled=\"\" /> todo"), std::string::npos) << body;
  EXPECT_NE(body.find("<input type=\"checkbox\" checked=\"\" disabled=\"\" /> done"), std::string::npos) << body;
  // Footnotes are not one of the three: the syntax stays text.
  EXPECT_NE(body.find("[^1]"), std::string::npos) << body;
}

// HTML in Markdown reaches the sanitizer, as HTML notes do: its text is
// kept, images, scripts and links that are not to the web or mail go.
TEST(ReleaseNotesPage, MarkdownHtmlIsSanitizedAsHtmlNotesAre) {
  const std::optional<SanitizedPage> page = sanitized_release_notes_page(
      release_notes_page("<p align=\"center\">Thanks to all</p>\n\n<img src=\"file:///etc/passwd\">\n\n"
                         "<script>alert(2)</script>\n\n[x](javascript:alert(1)) ![y](file:///etc/passwd) <b>bold</b>\n",
                         "markdown"));
  ASSERT_TRUE(page.has_value());
  const std::string body = body_of(page->html);
  EXPECT_NE(body.find("<p>Thanks to all</p>"), std::string::npos) << body;
  EXPECT_NE(body.find("<b>bold</b>"), std::string::npos) << body;
  for (const char* gone : {"<img", "javascript:", "file:///etc/passwd", "alert", "align"}) {
    EXPECT_EQ(body.find(gone), std::string::npos) << gone << " in " << body;
  }
}

TEST(ReleaseNotesPage, HtmlPassesThroughAndNulsAreRemoved) {
  EXPECT_EQ(body_of(release_notes_page("<h2>New</h2><p>b</p>", "html")), "<h2>New</h2><p>b</p>");
  EXPECT_EQ(body_of(release_notes_page(std::string("<p>a\0b</p>", 10), "html")), "<p>ab</p>");
  EXPECT_EQ(body_of(release_notes_page(std::string("a\0b", 3), "plain-text")), "<p>ab</p>");
  EXPECT_EQ(release_notes_page(std::string("a\0b", 3), "markdown").find('\0'), std::string::npos);
}

// Bytes that are not UTF-8 read as one replacement character a stretch,
// whatever the format.
TEST(ReleaseNotesPage, BytesThatAreNotUtf8ReadAsOneReplacementCharacterAStretch) {
  const std::string mark = "\xef\xbf\xbd";
  struct Case {
    const char* what;
    std::string written;
    std::string read;
  };
  const Case cases[] = {
      {"stray bytes", "a\x80\xff b", "a" + mark + " b"},
      {"between letters",
       "\x80"
       "a"
       "\x80\x80",
       mark + "a" + mark},
      {"a sequence cut short", "ab\xe2\x82", "ab" + mark},
      {"too long a form", "\xc0\xaf/", mark + "/"},
      {"a surrogate", "\xed\xa0\x80x", mark + "x"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", mark},
      {"four bytes that are one", "\xf0\x9f\x8e\x89", "\xf0\x9f\x8e\x89"},
      {"a replacement character written", mark + mark, mark + mark},
  };
  for (const Case& c : cases) EXPECT_EQ(readable_text(c.written), c.read) << c.what;
  const std::string stray = "a\x80\x81\x82";
  EXPECT_EQ(body_of(release_notes_page(stray + "b", "plain-text")), "<p>a" + mark + "b</p>");
  EXPECT_EQ(body_of(release_notes_page("*a*\xff\xfe", "markdown")), "<p><em>a</em>" + mark + "</p>\n");
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A paragraph whose tag has `count` attributes.
std::string attributes(int count) {
  std::string tag = "<p";
  for (int i = 0; i < count; ++i) tag += " a" + std::to_string(i);
  return tag + ">x</p>";
}

// True when all of `body` is within the page's bounds.
bool within(std::string_view body, const PageBounds& bounds = {}) { return page_kept(body, bounds) == body.size(); }

// What each stage before Qt's import lets through: Markdown the parser
// reads in linear time, and pages the HTML parser reads within its counts.
// Notes past them keep what is within them, formatted, end in an ellipsis,
// and are never shown as their source.
TEST(ReleaseNotesPage, NotesBeyondThePageBoundsAreCutNeverShownAsTheirSource) {
  std::string long_list = "## Changes\n\n";
  for (int i = 0; i < 300; ++i) long_list += "- fixed thing number " + std::to_string(i) + "\n";
  const std::string item = "<li>Fixed <code>join()</code>, see <a href=\"https://example.com\">the notes</a></li>";
  struct Case {
    const char* what;
    const char* format;
    std::string notes;
    bool whole;
  };
  const Case cases[] = {
      {"a table", "html", "<table><tr><td>a<td>b</table><table><tr><td>c</table>", true},
      {"8000 nested quotes", "html", repeated("<blockquote>", 8000), false},
      {"8000 nested spans", "html", repeated("<span>", 8000), false},
      {"2000 nested spans", "html", repeated("<span>", 2000), true},
      {"50000 nested blocks, spelled as Qt still reads them", "html", repeated("< div>", 50000), false},
      {"24,000 tag starts", "html", repeated("<br>", 24'000), true},
      {"24,001 tag starts", "html", repeated("<br>", 24'000) + "a < b", false},
      {"a quarter of a megabyte of attributes", "html", "<p title=\"" + std::string(300 * 1024, 'x') + "\">a</p>",
       false},
      {"300 list items", "markdown", long_list, true},
      {"quotes, then emphasis", "markdown", repeated(">", 5000) + repeated("a*", 5000), true},
      {"quotes and emphasis in one line, one quote deep", "markdown", repeated("> *a ", 24000), true},
      {"a table row of 10000 cells", "markdown", repeated("|a", 10000) + "\n" + repeated("|-", 10000), true},
      {"lists nested 32 deep", "markdown", repeated("- ", 32) + "a", true},
      {"lists nested 33 deep, shown 32 deep", "markdown", repeated("- ", 33) + "a", true},
      {"16 quotes", "markdown", repeated("> ", 16) + "a", true},
      {"a table of 20 rows", "markdown", "|a|b|\n|-|-|\n" + repeated("|x|y|\n", 20), true},
      {"1999 nested bold elements before 240 KB of text", "html", repeated("<b>", 1999) + repeated("x", 240 * 1024),
       false},
      {"600 nested table cells before 100 KB of text", "html", repeated("<table><td>", 600) + repeated("x", 100 * 1024),
       false},
      {"a long paragraph after a thousand tags", "html",
       "<ul>" + repeated("<li>a</li>", 500) + "</ul><p>" + repeated("x", 3000) + "</p>", true},
      // Whatever came before, the parser holds few elements open for them.
      {"100 changes with code and links, then 150 lines of code", "markdown", update_test::changelog_with_code(), true},
      {"100 list items, then 8 KB of preformatted text", "html",
       "<ul>" + repeated(item, 100) + "</ul><pre>" + repeated("x", 8000) + "</pre>", true},
      {"250 list items, then a block of 4 KB", "html",
       "<ul>" + repeated(item, 250) + "</ul><pre>" + repeated("x", 4000) + "</pre>", true},
      {"500 list items left open, then 20 KB", "html",
       "<ul>" + repeated("<li>a", 500) + "</ul>" + repeated("x", 20'000), true},
      {"a tag of 30,000 attributes", "html", attributes(30'000), false},
      {"a tag of 1,000 attributes", "html", attributes(1000), true},
      {"\"![[]()\" over 64 KB", "markdown", repeated("![[]()", 10'900), true},
      {"a paragraph of 900 links", "markdown", repeated("[a](https://a.example) ", 900), true},
      {"a paragraph of 32,000 lines of a link each", "markdown", repeated("[a]\n", 32'000), false},
      {"a header of 127 cells padded over 32,000 short lines", "markdown",
       "|" + repeated("a|", 127) + "\n|" + repeated("-|", 127) + "\n" + repeated("x\n", 32000), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool cut = false;
    const std::string body = body_of(release_notes_page(c.notes, c.format, &cut));
    EXPECT_NE(body, body_of(release_notes_page(c.notes, "plain-text")));
    EXPECT_EQ(cut, !c.whole);
    EXPECT_EQ(body.find("\u2026") != std::string::npos, !c.whole) << "an ellipsis where the notes end";
    // The ellipsis aside, which the sanitizer reads with the rest.
    std::string written = body;
    if (const std::size_t mark = written.find("\u2026"); mark != std::string::npos) written.erase(mark, 3);
    EXPECT_TRUE(within(written));
  }
}

// HTML notes as programs export them keep their whole within the bounds:
// a changelog as a code host renders it (an icon of SVG in every heading's
// link), notes a word processor saved as a web page (a style sheet in a
// comment, conditional comments). Past the bounds they are cut after an
// item, its ellipsis inside it.
TEST(ReleaseNotesPage, ExportedHtmlNotesAreKeptWholeAndCutAfterAnItem) {
  for (const std::string& notes : {update_test::code_host_changelog(), update_test::word_processor_notes()}) {
    bool cut = true;
    const std::string body = body_of(release_notes_page(notes, "html", &cut));
    EXPECT_FALSE(cut);
    EXPECT_EQ(body, notes);
    const SanitizedPage page = sanitized_release_notes_page(release_notes_page(notes, "html")).value();
    EXPECT_FALSE(page.cut);
    EXPECT_NE(page.html.find("The window remembers its size and position across launches"), std::string::npos);
    // The parse builds no more than was counted for the foreign content.
    EXPECT_LE(sanitized_notes_body(notes).value().allocations, page_work(notes).allocations);
  }
  bool cut = false;
  const std::string longer = update_test::code_host_changelog(400'000);
  const std::string body = body_of(release_notes_page(longer, "html", &cut));
  EXPECT_TRUE(cut);
  const std::size_t mark = body.find("\u2026");
  ASSERT_NE(mark, std::string::npos);
  EXPECT_EQ(body.substr(mark), "\u2026</li>\n</ul>") << "the ellipsis ends the last item kept";
  EXPECT_TRUE(body.substr(0, mark).ends_with("</tt></a>)")) << body.substr(mark - 200, 200);
  EXPECT_EQ(longer.substr(0, mark), body.substr(0, mark));
}

// Where a page is cut its ellipsis is written where the HTML parser keeps
// it: inside the last item or cell kept, after a table, never between a
// table's rows, whence the parser would move it before the table.
TEST(ReleaseNotesPage, APagesEllipsisIsWrittenWhereTheParserKeepsIt) {
  std::string rows;
  for (int i = 0; i < 13'000; ++i) rows += "<tr><td>row " + std::to_string(i) + "</td></tr>";
  std::string tables;
  for (int i = 0; i < 13'000; ++i) tables += "<table><tr><td>" + std::to_string(i) + "</td></tr></table>\n";
  struct Case {
    const char* what;
    std::string notes;
    const char* ending;
  };
  const Case cases[] = {
      {"after a table's row", "<p>Intro.</p><table>" + rows + "</table>", "\u2026</td></tr>"},
      {"after a table", tables, "</td></tr></table>\u2026"},
      {"after a list's item", "<ul>" + repeated("<li>x</li>\n", 26'000) + "</ul>", "<li>x\u2026</li>"},
      {"after a script", repeated("<p>a<script>b</script></p>", 13'000), "<script>b</script>\u2026</p>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool cut = false;
    const std::string body = body_of(release_notes_page(c.notes, "html", &cut));
    EXPECT_TRUE(cut);
    EXPECT_TRUE(body.ends_with(c.ending)) << body.substr(body.size() - 60);
    EXPECT_EQ(body.find("\u2026"),
              body.size() - std::string_view(c.ending).size() + std::string_view(c.ending).find("\u2026"));
  }
}

TEST(ReleaseNotesPage, LongPlainTextIsCutWithAnEllipsis) {
  std::string accents;
  while (accents.size() < 2 * kMaxPlainNotesBytes) accents += "é";
  const std::string cut = body_of(release_notes_page(accents, "plain-text"));
  EXPECT_TRUE(cut.ends_with("é…</p>")) << "cut between characters, never inside one";
  EXPECT_LE(cut.size(), kMaxPlainNotesBytes + 16);

  std::string lines;
  while (lines.size() < 2 * kMaxPlainNotesBytes) lines += "a line\n";
  const std::string body = body_of(release_notes_page(lines, "plain-text"));
  EXPECT_TRUE(body.ends_with("<br>a line…</p>")) << "at the end of a line";
  EXPECT_EQ(std::size_t(std::count(body.begin(), body.end(), '<')) - 2, kMaxPlainNotesBytes / 7 - 1) << "<br> count";

  EXPECT_EQ(body_of(release_notes_page("short\ntext", "plain-text")), "<p>short<br>text</p>")
      << "nothing cut, no ellipsis";
}

// Lines end in a carriage return, a line feed, or both, whatever the
// format: Markdown reads its blocks line by line, plain text breaks its
// lines, and the bounds count lines.
TEST(ReleaseNotesPage, EveryLineEndIsALineFeed) {
  const std::string table = "| a | b |\n|---|---|\n| 1 | 2 |\n\nafter\n";
  const std::string changelog = update_test::markdown_changelog(180'000);
  for (const char* end : {"\r", "\r\n"}) {
    SCOPED_TRACE(end == std::string("\r") ? "CR" : "CRLF");
    EXPECT_EQ(release_notes_page(update_test::with_line_ends(table, end), "markdown"),
              release_notes_page(table, "markdown"));
    bool cut = true;
    EXPECT_EQ(release_notes_page(update_test::with_line_ends(changelog, end), "markdown", &cut),
              release_notes_page(changelog, "markdown"));
    EXPECT_FALSE(cut);
    EXPECT_EQ(body_of(release_notes_page(update_test::with_line_ends("a\nb", end), "plain-text")), "<p>a<br>b</p>");
  }
  EXPECT_EQ(readable_text("a\r\n\r\nb\rc\n\rd"), "a\n\nb\nc\n\nd");
}

// Every element Qt's importer builds starts at a "<", however its tag is
// spelled; the parser before it works through text and tags at the depth
// of the elements it holds open there, and compares each attribute of a
// tag with those before it.
TEST(ReleaseNotesBounds, APageIsBoundedByWhatTheParserDoesWithIt) {
  const PageBounds bounds{.bytes = 64, .tag_starts = 3, .work = 48, .attribute_pairs = 3};
  EXPECT_TRUE(within("<p>a < b</p>", bounds));
  EXPECT_FALSE(within("< p>a<'p'>b<&#116;able>c<!x>", bounds));
  EXPECT_TRUE(within(std::string(12, 'a'), bounds));
  EXPECT_FALSE(within(std::string(13, 'a'), bounds)) << "4 steps a byte";
  EXPECT_FALSE(within(std::string(65, 'a'), {.bytes = 64, .work = 1000}));
  EXPECT_TRUE(within("<p a b c>", bounds));
  EXPECT_FALSE(within("<p a b c d>", bounds)) << "6 pairs";
}

// A start tag of <html> or <body>, wherever it stands, gives the one element
// of its name each attribute it lacks, compared with all that element holds
// already: repeated with new names, the pairs grow with the square of
// their attributes (256 KB of such <body> tags took the parser seconds),
// and the parser is given the beginning of such a page within its bounds.
TEST(ReleaseNotesBounds, AttributesGivenToHtmlAndBodyAreComparedWithAllTheyHold) {
  EXPECT_EQ(page_work("<body a b><body c d e>").attribute_pairs, 1u + 3u + 3u * 2u);
  EXPECT_EQ(page_work("<html a><body b><p c><html d e>").attribute_pairs, 1u + 2u * 1u);
  EXPECT_EQ(page_work("<p a b><p c d e>").attribute_pairs, 1u + 3u) << "any other element is new each time";
  EXPECT_EQ(page_work("<BODY a><svg><body b>").attribute_pairs, 1u) << "however spelled, from foreign content too";
  const std::string page = update_test::root_tags_with_attributes("body", "<p>x</p>", 256 * 1024);
  const std::size_t kept = page_kept(page);
  EXPECT_LT(kept, page.size() / 8);
  EXPECT_LE(page_work(page.substr(0, kept)).attribute_pairs, PageBounds{}.attribute_pairs);
  const SanitizedNotes notes = sanitized_notes_body(page).value();
  EXPECT_TRUE(notes.cut);
  EXPECT_TRUE(notes.html.starts_with("<p>x</p><p>x</p>")) << notes.html.substr(0, 40);
}

// What the parser allocates, counted before it runs: each tag, attribute
// and run of text, and each formatting element left open, built again in
// every block after (three alike at most).
TEST(ReleaseNotesBounds, WhatTheParserAllocatesIsCountedBeforeItRuns) {
  const auto allocations = [](const std::string& page) { return page_work(page).allocations; };
  const std::size_t closed = allocations(repeated("<p><b>x</b></p>", 100));
  const std::size_t alike = allocations(repeated("<p><b>x</p>", 100));
  std::string distinct;
  for (int i = 0; i < 100; ++i) distinct += "<p><b id=" + std::to_string(i) + ">x</p>";
  EXPECT_LT(alike, 3 * closed) << "three alike at most";
  EXPECT_GT(allocations(distinct), 20 * closed) << "each built again in every paragraph after";
  EXPECT_GT(allocations(repeated("<p a b c d>x</p>", 100)), allocations(repeated("<p>x</p>", 100)) + 100 * 4 * 8);
  EXPECT_FALSE(within(distinct + distinct + distinct + distinct, {.allocations = 100'000}));
  // A link left open in each item is on the parser's list once, not once
  // an item (the parser repairs the one before at the next): what it
  // allocates grows with the items, not their square, and a changelog of
  // 300 such items is kept whole.
  const auto links_left_open = [](int items) {
    std::string html = "<ul>\n";
    for (int i = 0; i < items; ++i) {
      const std::string issue = std::to_string(2000 + i);
      html +=
          "<li><strong>Chat</strong>: messages sent while reconnecting are no longer lost (<a "
          "href=\"https://example.com/issues/" +
          issue + "\">#" + issue + "</li>\n";
    }
    return html + "</ul>\n";
  };
  EXPECT_LT(allocations(links_left_open(600)), 3 * allocations(links_left_open(300)));
  EXPECT_EQ(page_kept(links_left_open(300)), links_left_open(300).size());
  // In raw text and a script's, each "</" and the letters after it are
  // read as an end tag that may end the element: the parse builds it,
  // and finds no more than was counted.
  for (const std::string& page :
       {"<style>" + repeated("</td><td>x", 300) + "</style>", "<title>" + repeated("a</b", 300) + "</title>",
        "<script><!--" + repeated("</scriptx", 300) + "--></script>"}) {
    const SanitizedNotes notes = sanitized_notes_body(page).value();
    EXPECT_LE(notes.allocations, allocations(page)) << page.substr(0, 20);
  }
}

// The elements the parser may hold open: three for every start tag not
// closed (a cell opens its row and its table's body too) and four of the
// document's own; elements close by their end tags, by those the parser
// closes them by, and never where the parser may leave them open.
TEST(ReleaseNotesBounds, TheParsersWorkIsWeighedByTheElementsItHoldsOpen) {
  struct Case {
    const char* what;
    std::string page;
    std::size_t work;
  };
  const Case cases[] = {
      {"a list then preformatted text", "<ul><li>a</li></ul><pre>abc</pre>", 4 + 7 + 10 + 10 + 7 + 4 + 3 * 7 + 7},
      {"elements closed weigh nothing after them", "<b>x</b><b>x</b>yy", (4 + 7 + 7) * 2 + 2 * 4},
      {"elements open weigh on all after them", "<b><b><b>" + repeated("x", 100), 4 + 7 + 10 + 100 * 13},
      {"list items closed by the next and by their list", "<ul><li>a<li>b</ul>xx", 4 + 7 + 10 + 10 + 10 + 10 + 2 * 4},
      {"a comment, tags in it", "<!-- <b><b> -->x", 4},
      {"comments the tokenizer ends early", "<!--><!---><b>x", 4 + 7},
      {"a quoted value holding tags", "<p title=\"<b>\">x</p>y", 4 + 7 + 7 + 4},
      {"elements that hold nothing", "<br><img src=x><hr>x", 4 + 4 + 4 + 4},
      {"raw text", "<style>p{}</style>x", 4 + 3 * 7 + 7 + 4},
      {"all text after <plaintext>", "<b><plaintext></b>xx", 4 + 7 + 6 * 10},
      {"an end tag not of the element opened last", "<b><i></b>x", 4 + 7 + 10 + 10},
      {"a declaration and bogus comments, to their first \">\"", "<!doctype html><?x <b>?></ b>x", 2 * 4 + 4},
  };
  for (const Case& c : cases) EXPECT_EQ(page_work(c.page).work, c.work) << c.what;
  // Raw text, scripts and foreign content are read by their own rules:
  // what they close is closed, and text after them weighs as little as
  // after any closed element. Where the parser may close what the model
  // cannot tell (a frameset, a select's tags, formatting closed past
  // foreign content), every tag after opens an element that stays open.
  const auto text_weight = [](const std::string& before) {
    return page_work(before + repeated("x", 100)).work - page_work(before).work;
  };
  struct Context {
    const char* what;
    std::string before;
    bool followed;
  };
  const Context contexts[] = {
      {"elements closed", "<div></div><div></div>", true},
      {"an icon of SVG in a heading's link",
       "<h2>1.0<a href=\"#a\"><svg viewBox=\"0 0 16 16\"><path d=\"M1 2\"></path></svg></a></h2><i></i>", true},
      {"foreign elements closed as they open, end tags in another case", "<svg><path d=x/><G></g></svg><i></i>", true},
      {"MathML", "<math><mi>x</mi><mo>&lt;</mo></math><i></i>", true},
      {"a tag that ends foreign content", "<svg><g><p>a</p><i></i>", true},
      {"an end tag that closes foreign content with its element", "<div><svg><g></div><i></i>", true},
      {"character data in foreign content", "<svg><![CDATA[<p><p>]]></svg><i></i>", true},
      {"a style sheet in a comment", "<style><!-- p < a { } --></style><i></i>", true},
      {"a script with a comment", "<script>if (a <!-- b) x</script><i></i>", true},
      {"a script whose comment holds a script", "<script><!--<script></script><b></script><i></i>", true},
      {"a title holding a tag", "<title>a <b> c</title><i></i>", true},
      {"a frameset", "<frameset></frameset><i></i>", false},
      {"raw text holding a tag in a select", "<select><title>a <b> c</title></select><i></i>", false},
      {"SVG in a select", "<select><svg></svg></select><i></i>", false},
      {"formatting closed past foreign content", "<b><svg><path></b><i></i>", false},
  };
  for (const Context& c : contexts) {
    if (c.followed) {
      EXPECT_EQ(text_weight(c.before), 100u * 4) << c.what;
    } else {
      EXPECT_GE(text_weight(c.before), 100u * (3 * 2 + 4)) << c.what;
    }
  }
  EXPECT_EQ(text_weight("<script>if (a < b) x();</script>"), 100u * 4) << "a script that ends at its end tag";
  EXPECT_EQ(page_work("<p a b c d>").attribute_pairs, 6u);
  EXPECT_EQ(page_work("<p a='x y' b=\"<q r s>\" c=d>").attribute_pairs, 3u);
}

// The Markdown parser walks the containers a line continues at every blank
// line, and looks a link's lines up from its paragraph's start, reading
// again the lines its brackets span.
TEST(ReleaseNotesBounds, MarkdownTheParserReadsInLinearTime) {
  const auto whole = [](const std::string& markdown, const MarkdownBounds& bounds = {}) {
    bool cut = false;
    return bounded_markdown(markdown, bounds, &cut) == markdown && !cut;
  };
  EXPECT_TRUE(whole("> > > quoted\n|a|b|\n"));
  EXPECT_TRUE(whole(repeated("> ", 32) + "a"));
  EXPECT_FALSE(whole(repeated("> ", 33) + "a"));
  EXPECT_TRUE(whole(std::string(256 * 1024, 'a')));
  EXPECT_FALSE(whole(std::string(256 * 1024 + 1, 'a')));
  // Items nested by their markers, or by indentation line after line.
  std::string indented;
  for (int i = 0; i < 32; ++i) indented += std::string(std::size_t(2 * i), ' ') + "- a\n";
  EXPECT_TRUE(whole(indented));
  EXPECT_FALSE(whole(indented + std::string(64, ' ') + "- a\n"));
  EXPECT_FALSE(whole(repeated("- ", 33) + "a"));
  // Items side by side, and numbered, end the one before.
  EXPECT_TRUE(whole(repeated("- a\n", 1000) + repeated("1. a\n", 1000)));
  std::string numbered;
  for (int i = 1; i <= 1000; ++i) numbered += std::to_string(i) + ". a\n";
  EXPECT_TRUE(whole(numbered));
  // A paragraph's text after deep items may be their lazy continuation: it
  // ends none of them; a heading after them, or text after a blank line,
  // does.
  const std::string deep = repeated("- ", 30) + "a\n";
  const std::string deeper = std::string(60, ' ') + repeated("- ", 3) + "c";
  EXPECT_FALSE(whole(deep + "b\n" + deeper));
  EXPECT_TRUE(whole(deep + "\nb\n" + deeper));
  EXPECT_TRUE(whole(deep + "# b\n" + deeper));
  // For every "]", its line in the paragraph, twice the bytes from its "[",
  // and 64.
  // A hundred links weigh 6,800, and 4,950 more in one paragraph.
  const MarkdownBounds brackets{.bracket_weight = 10'000};
  EXPECT_FALSE(whole(repeated("[a]\n", 100), brackets));
  EXPECT_TRUE(whole(repeated("[a]\n\n", 100), brackets)) << "a hundred paragraphs";
  EXPECT_TRUE(whole(repeated("- [a]\n", 100), brackets)) << "a hundred items";
  EXPECT_TRUE(whole("[\n" + std::string(60, 'x') + "\n]", {.bracket_weight = 2 + 2 * 63 + 64}));
  EXPECT_FALSE(whole("[\n" + std::string(60, 'x') + "\n]", {.bracket_weight = 2 + 2 * 63 + 63}));
}

// Past a bound, what is within it stays: Markdown up to the line that
// passes it, a page up to a block's end, else up to a tag.
TEST(ReleaseNotesBounds, WhatIsWithinTheBoundsIsKept) {
  const auto bounded = [](const std::string& markdown, const MarkdownBounds& bounds = {}) {
    bool cut = false;
    std::string kept = bounded_markdown(markdown, bounds, &cut);
    return std::pair{kept, cut};
  };
  EXPECT_EQ(bounded("a\n" + repeated("- ", 33) + "b\nc"),
            std::pair(std::string("a\n" + repeated("- ", 32) + "b\nc"), false))
      << "the markers past the bound go, what they held stays";
  EXPECT_EQ(bounded(repeated("> ", 40) + "a").first, repeated("> ", 32) + "a");
  EXPECT_EQ(bounded("- one\n- two\n- three\n", {.bytes = 12}), std::pair(std::string("- one\n- two\n"), true));
  EXPECT_EQ(bounded("- one\n- two\n- three\n", {.bytes = 11}), std::pair(std::string("- one\n"), true));
  EXPECT_EQ(bounded("- one\n"), std::pair(std::string("- one\n"), false));
  EXPECT_EQ(page_kept("<p>a</p><p>b</p>", {.tag_starts = 3}), 8u);
  EXPECT_EQ(page_kept("<b>a</b><b>b</b>", {.tag_starts = 2}), 8u) << "no block ends";
  EXPECT_EQ(page_kept("<ul><li>a</li><li>b</li></ul>", {.bytes = 20}), 14u);
  EXPECT_EQ(page_kept(std::string(300, 'x'), {.bytes = 256}), 0u);
  EXPECT_EQ(page_kept("<p>a</p>"), 8u);
}

}  // namespace
}  // namespace update_bridge
