// The release-notes page: the format chosen, plain text escaped, Markdown
// with its three extensions in safe mode, HTML kept, NULs removed.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "update_bridge/release_notes.hpp"
#include "update_bridge/release_notes_bounds.hpp"

namespace update_bridge {
namespace {

// Checks how release notes become an HTML page, and the limits that keep costly notes away from
// the rich text view. Most tests pass notes and a format to release_notes_page, strip the fixed
// template with body_of and compare what is left. Notes past the limits must give the same body as
// plain_release_notes_page, and the last two tests check the measuring functions directly. The
// template is repeated here byte for byte, so a change to the page's styles has to be made in both
// places.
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
    "blockquote { margin: 20px 0; padding: 10px 14px; border-left: 3px solid #3eb8ff; color: #9fb5cf; }\n"
    "strong { color: #f2f7ff; } code { color: #8edaff; font-family: Menlo, monospace; }\n"
    "a { color: #3eb8ff; text-decoration: none; }\n"
    "</style></head><body>";

std::string page(const std::string& body) { return kHead + body + "</body></html>"; }

// The body between the template's head and tail.
std::string body_of(const std::string& page) {
  const std::string head = kHead;
  // These are EXPECTs because the fatal ASSERT macros cannot be used in a function that returns a
  // value; a wrong template is reported and the body is still cut out by length.
  EXPECT_EQ(page.substr(0, head.size()), head);
  EXPECT_TRUE(page.ends_with("</body></html>"));
  // 14 is the length of "</body></html>", two tags of seven bytes each.
  return page.substr(head.size(), page.size() - head.size() - 14);
}

TEST(ReleaseNotesPage, AnEmptyPlainTextIsTheTemplateAroundAnEmptyParagraph) {
  EXPECT_EQ(release_notes_page("", "plain-text"), page("<p></p>"));
}

// Quotes and apostrophes are escaped as well as angle brackets and ampersands, a newline becomes
// <br>, and characters outside ASCII stay as UTF-8.
TEST(ReleaseNotesPage, PlainTextIsEscapedWithLineBreaks) {
  EXPECT_EQ(body_of(release_notes_page("Fixes & more\nNo <script> here", "plain-text")),
            "<p>Fixes &amp; more<br>No &lt;script&gt; here</p>");
  EXPECT_EQ(body_of(release_notes_page("It's \"new\" — déjà vu", "plain-text")),
            "<p>It&#39;s &quot;new&quot; — déjà vu</p>");
}

// The probe *x* comes out differently in each format: emphasised by Markdown, untouched as HTML,
// and wrapped in a paragraph as plain text. The name is matched by what it contains, ignoring
// case, so "text/markdown" and "MARKDOWN" both count. An empty or unknown name falls back to plain
// text, where nothing is interpreted.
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

// The path is looked for in the whole body, so neither the raw tag nor the Markdown image may
// leave it behind in any form.
TEST(ReleaseNotesPage, MarkdownDropsRawHtmlAndDangerousLinks) {
  const std::string body = body_of(release_notes_page(
      "<img src=\"file:///etc/passwd\">\n\n[x](javascript:alert(1)) ![y](file:///etc/passwd)\n", "markdown"));
  EXPECT_EQ(body.find("<img src=\"file"), std::string::npos) << body;
  EXPECT_EQ(body.find("javascript:"), std::string::npos) << body;
  EXPECT_EQ(body.find("file:///etc/passwd"), std::string::npos) << body;
}

TEST(ReleaseNotesPage, HtmlPassesThroughAndNulsAreRemoved) {
  EXPECT_EQ(body_of(release_notes_page("<h2>New</h2><p>b</p>", "html")), "<h2>New</h2><p>b</p>");
  // The explicit length is needed because a string built from the literal alone would end at the
  // NUL. The count covers the NUL: three bytes of <p>, then a, NUL and b, then four of </p> make
  // 10.
  EXPECT_EQ(body_of(release_notes_page(std::string("<p>a\0b</p>", 10), "html")), "<p>ab</p>");
  EXPECT_EQ(body_of(release_notes_page(std::string("a\0b", 3), "plain-text")), "<p>ab</p>");
  EXPECT_EQ(release_notes_page(std::string("a\0b", 3), "markdown").find('\0'), std::string::npos);
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Notes that froze the window (Qt's layout of nested tables, the Markdown
// renderer's quadratic cases, deeply nested blocks) and ordinary ones just
// inside the bounds: the first are shown as plain text, the others as they
// were written.
TEST(ReleaseNotesPage, NotesBeyondTheBoundsAreShownAsPlainText) {
  std::string long_list = "## Changes\n\n";
  for (int i = 0; i < 300; ++i) long_list += "- fixed thing number " + std::to_string(i) + "\n";
  // When rich is false, the notes are expected to fall back to plain text as a whole; they are not
  // trimmed until they fit.
  struct Case {
    const char* what;
    const char* format;
    std::string notes;
    bool rich;
  };
  // Several rows sit near each other on both sides of a limit: one table passes but a table inside
  // another does not, and 16 quotes pass while lists nested 40 deep do not. The row with a NUL
  // inside its tag shows that NULs go before the measuring, since the inner table would otherwise
  // not be counted. Its length of 48 includes that NUL.
  const Case cases[] = {
      {"a table", "html", "<table><tr><td>a<td>b</table><table><tr><td>c</table>", true},
      {"two tables, one inside the other", "html", "<table><tr><td><table><tr><td>x</table></table>", false},
      {"801 table cells", "html", "<table>" + repeated("<tr><td>a</td></tr>", 801) + "</table>", false},
      {"14 nested tables", "html", repeated("<table><tr><td>", 14), false},
      {"3000 nested tables", "html", repeated("<table><tr><td>", 3000), false},
      {"3000 nested tables, closed", "html", repeated("<table><tr><td>", 3000) + repeated("</td></tr></table>", 3000),
       false},
      {"a table inside a table, a NUL in its tag", "html",
       std::string("<table><tr><td><tab\0le><tr><td>x</table></table>", 48), false},
      {"5000 nested quotes", "html", repeated("<blockquote>", 5000), false},
      {"5000 nested spans", "html", repeated("<span>", 5000), false},
      {"2000 paragraphs", "html", repeated("<p>a</p>", 2000), false},
      {"a quarter of a megabyte of attributes", "html", "<p title=\"" + std::string(300 * 1024, 'x') + "\">a</p>",
       false},
      {"300 list items", "markdown", long_list, true},
      {"quotes, then emphasis", "markdown", repeated(">", 5000) + repeated("a*", 5000), false},
      {"nested quotes and emphasis", "markdown", repeated("> *a ", 24000), false},
      {"a table row of 10000 cells", "markdown", repeated("|a", 10000) + "\n" + repeated("|-", 10000), false},
      {"lists nested 40 deep", "markdown", repeated("- ", 40) + "a", false},
      {"16 quotes", "markdown", repeated("> ", 16) + "a", true},
      {"a table of 20 rows", "markdown", "|a|b|\n|-|-|\n" + repeated("|x|y|\n", 20), true},
  };
  for (const Case& c : cases) {
    const std::string body = body_of(release_notes_page(c.notes, c.format));
    // This works in both directions: a rich row fails if it fell back to plain text, and the
    // others fail if they did not.
    EXPECT_EQ(body == body_of(plain_release_notes_page(c.notes)), !c.rich) << c.what;
    // The fallback has to meet the limits too, or replacing the notes would not help the view.
    EXPECT_TRUE(within(measure_html(body))) << c.what;
  }
}

TEST(ReleaseNotesPage, LongPlainTextIsCutWithAnEllipsis) {
  std::string accents;
  while (accents.size() < 2 * kMaxPlainNotesBytes) accents += "é";
  const std::string cut = body_of(plain_release_notes_page(accents));
  EXPECT_TRUE(cut.ends_with("é…</p>")) << "cut between characters, never inside one";
  // The 16 spare bytes cover what is added around the cut text: <p> is 3 bytes, the ellipsis 3 and
  // </p> 4, so 10 in all.
  EXPECT_LE(cut.size(), kMaxPlainNotesBytes + 16);

  std::string lines;
  for (std::size_t i = 0; i < 2 * kMaxPlainNotesLines; ++i) lines += "line\n";
  const std::string body = body_of(plain_release_notes_page(lines));
  // Each < in the body opens a tag. Taking away the two of the paragraph leaves the <br> tags, one
  // fewer than the lines: three lines would have four < signs and so two breaks.
  EXPECT_EQ(std::size_t(std::count(body.begin(), body.end(), '<')) - 2, kMaxPlainNotesLines - 1) << "<br> count";
  EXPECT_TRUE(body.ends_with("line…</p>"));

  EXPECT_EQ(body_of(plain_release_notes_page("short\ntext")), "<p>short<br>text</p>") << "nothing cut, no ellipsis";
}

// The figures in each row are depth, table depth, table cells, elements, text bytes and total
// bytes. Depth follows the end tags HTML lets authors leave out: in the first row the second li
// closes the first, so two items in a list are 2 deep, not 3.
TEST(ReleaseNotesBounds, TheShapeOfHtmlAsTheImporterNestsIt) {
  struct Case {
    const char* html;
    HtmlShape shape;
  };
  // Tags inside a comment or a quoted attribute do not count, and br, img, hr and self-closed tags
  // add an element but no depth. A < that starts no tag is text, and a character reference counts
  // as one byte: the row with &amp; has 13 bytes before </nothing>, then a blank, x, a blank, 1
  // for &amp;, a blank and 1 for &#x263A;, which makes 19.
  const Case cases[] = {
      {"<ul><li>a<li>b</ul>", {2, 0, 0, 3, 2, 19}},
      {"<p>a<p>b<div>c</div>", {1, 0, 0, 3, 3, 20}},
      {"<table><tr><td>1<td>2<tr><th>3</table>", {3, 1, 3, 6, 3, 38}},
      {"<table><tr><td><table><tr><td>x</table></table>", {6, 2, 2, 6, 1, 47}},
      {"<!-- <table><table> --><br><img src=x><hr/><p/>", {0, 0, 0, 4, 0, 47}},
      {"a < b and <3 </nothing> <a title=\"<b>\">x</a> &amp; &#x263A;", {1, 0, 0, 1, 19, 59}},
      {"<DIV><Div></div></DIV>", {2, 0, 0, 2, 0, 22}},
      {"<dl><dt>a<dd>b<dt>c</dl>", {2, 0, 0, 4, 3, 24}},
  };
  // Bounds that stop nothing, so every figure is counted to the end.
  const NotesBounds unbounded{1000, 1000, 1000, 1000, 1000, 1000};
  for (const Case& c : cases) {
    const HtmlShape shape = measure_html(c.html, unbounded);
    EXPECT_EQ(shape.depth, c.shape.depth) << c.html;
    EXPECT_EQ(shape.table_depth, c.shape.table_depth) << c.html;
    EXPECT_EQ(shape.table_cells, c.shape.table_cells) << c.html;
    EXPECT_EQ(shape.elements, c.shape.elements) << c.html;
    EXPECT_EQ(shape.text_bytes, c.shape.text_bytes) << c.html;
    EXPECT_EQ(shape.bytes, c.shape.bytes) << c.html;
  }
}

// Each limit is tried at its last accepted value and one past it: 16 nested quotes against 17, 128
// pipes against 129, and 64 KiB of text against one byte more. Moving a limit means changing both
// halves of its pair.
TEST(ReleaseNotesBounds, MarkdownTheRendererReadsInLinearTime) {
  EXPECT_TRUE(markdown_within_bounds("> > > quoted\n|a|b|\n"));
  EXPECT_TRUE(markdown_within_bounds(repeated(">", 16) + " a"));
  EXPECT_FALSE(markdown_within_bounds(repeated("> ", 17) + "a"));
  EXPECT_TRUE(markdown_within_bounds("a > b > c > d\n" + repeated("|", 128)));
  EXPECT_FALSE(markdown_within_bounds(repeated("|", 129)));
  EXPECT_TRUE(markdown_within_bounds(std::string(64 * 1024, 'a')));
  EXPECT_FALSE(markdown_within_bounds(std::string(64 * 1024 + 1, 'a')));
}

}  // namespace
}  // namespace update_bridge
