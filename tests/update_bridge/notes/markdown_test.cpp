// The Markdown's HTML as our writer writes it for md4c's parse: within its
// budget, counted as it is written; character references and addresses as
// CommonMark reads them; a table's short delimiter row widened where md4c
// reads a table's, and code left as written.

#include <gtest/gtest.h>

#include <string>

#include "update_bridge/notes/page.hpp"
#include "update_bridge/notes/markdown.hpp"
#include "update_bridge/notes/sanitize.hpp"

namespace update_bridge {
namespace {

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The HTML stops at the budget, after the last block written whole, or,
// in a block longer than the budget, after its last text outside a link
// or an emphasis; where its text ends is where an ellipsis goes.
TEST(MarkdownHtml, TheBudgetEndsTheHtmlAfterItsLastWholeBlock) {
  const std::string three = "First.\n\nSecond.\n\nThird.\n";
  const std::string two_blocks = "<p>First.</p>\n<p>Second.</p>\n";
  struct Case {
    const char* what;
    std::string markdown;
    std::size_t budget;
    std::string html;
    bool cut;
    // Where the text of the last block kept ends, from the HTML's end.
    std::size_t text_from_end;
  };
  const Case cases[] = {
      {"room for all", three, 100, two_blocks + "<p>Third.</p>\n", false, 5},
      {"as much room as all takes", three, two_blocks.size() + 14, two_blocks + "<p>Third.</p>\n", false, 5},
      {"room for two blocks and a half", three, two_blocks.size() + 8, two_blocks, true, 5},
      {"a block longer than the budget", "Plain *emphasis* more words", 30, "<p>Plain <em>emphasis</em>", true, 0},
      {"a table's rows", "|a|b|\n|---|---|\n|1|2|\n|3|4|\n", 103,
       "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1</td>\n<td>2</td>\n</"
       "tr>\n",
       true, std::string_view("</td>\n</tr>\n").size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MarkdownHtml html = markdown_html(c.markdown, c.budget);
    EXPECT_EQ(html.html, c.html);
    EXPECT_EQ(html.cut, c.cut);
    EXPECT_LE(html.html.size(), c.budget);
    EXPECT_EQ(html.last_text, html.html.size() - c.text_from_end);
  }
  // A reference's address is written at every use and counted there: a
  // note of 40 KB asking for 280 MB of HTML stops at the budget.
  const std::string note =
      "[a]: https://x.example/" + std::string(10'000, 'y') + "\n\n" + repeated("[a] [a] [a]\n\n", 3000);
  const MarkdownHtml stopped = markdown_html(note);
  EXPECT_TRUE(stopped.cut);
  EXPECT_LE(stopped.html.size(), kMarkdownHtmlBytes);
  EXPECT_GT(stopped.html.size(), kMarkdownHtmlBytes - 11'000) << "stopped at the use that passed the budget";
}

// CommonMark reads a character reference the HTML standard names as its
// character, and any other as typed; a number as its character, U+FFFD for
// none (and the HTML parser has U+FFFD for a control character). The HTML
// parser after md4c reads a name it does not know by the longest name it
// knows at its start ("&notit;" as "¬it;"): those go to it escaped.
TEST(MarkdownHtml, CharacterReferencesReadAsCommonMarkReadsThem) {
  struct Case {
    const char* markdown;
    const char* shown;
  };
  const Case cases[] = {
      {"&notit; &copyright; &degrees; &ampx;", "&amp;notit; &amp;copyright; &amp;degrees; &amp;ampx;"},
      {"&copy; &notin; &amp; &frac12;", "\xc2\xa9 \xe2\x88\x89 &amp; \xc2\xbd"},
      {"&foo; &MadeUpName;", "&amp;foo; &amp;MadeUpName;"},
      {"&#35; &#x22; &#1234; &#0; &#x110000; &#xD800; &#x80;",
       "# \" \xd3\x92 \xef\xbf\xbd \xef\xbf\xbd \xef\xbf\xbd \xef\xbf\xbd"},
  };
  for (const Case& c : cases) {
    const std::string page = release_notes_page(c.markdown, "markdown");
    const std::string html = sanitized_release_notes_page(page).value().html;
    EXPECT_NE(html.find(std::string("<p>") + c.shown + "</p>"), std::string::npos) << c.markdown << "\n" << html;
  }
}

// Addresses are percent-encoded as the reference renderers write them; a
// code block's info string names its language.
TEST(MarkdownHtml, AddressesAreEncodedAndCodeKeepsItsLanguage) {
  EXPECT_EQ(markdown_html("[a](<https://x.example/ä b?q=\"1\"&r=2>)").html,
            "<p><a href=\"https://x.example/%C3%A4%20b?q=%221%22&amp;r=2\">a</a></p>\n");
  EXPECT_EQ(markdown_html("[a](https://x.example/&notit;&#x41;)").html,
            "<p><a href=\"https://x.example/&amp;notit;A\">a</a></p>\n");
  EXPECT_EQ(markdown_html("```rust title=\"x\"\nfn main() {}\n```\n").html,
            "<pre><code class=\"language-rust\">fn main() {}\n</code></pre>\n");
  EXPECT_EQ(markdown_html("    indented\n").html, "<pre><code>indented\n</code></pre>\n");
}

// md4c reads a table's delimiter row only when each cell has three
// hyphens, GitHub's Markdown one: a short row is widened where md4c would
// read a table's (after a paragraph's first line holding a "|"), never in
// code, raw HTML or a table's body, and no line but a fence starts or ends
// code.
TEST(MarkdownHtml, ShortDelimiterRowsAreWidenedWhereATableStartsAndCodeIsLeftAlone) {
  const std::string table = "|x|y|\n|-|:-|\n|1|2|\n";
  const std::string table_html = markdown_html("|x|y|\n|---|:---|\n|1|2|\n").html;
  struct Case {
    const char* what;
    std::string markdown;
    std::string html;
  };
  const Case cases[] = {
      {"a table", table, table_html},
      {"in a quote", "> |x|y|\n> |-|-|\n", markdown_html("> |x|y|\n> |---|---|\n").html},
      {"a fenced code block", "```\na|b\n-|-\n```\n", "<pre><code>a|b\n-|-\n</code></pre>\n"},
      {"an indented code block", "    a|b\n    -|-\n", "<pre><code>a|b\n-|-\n</code></pre>\n"},
      {"an HTML block", "<div>\na|b\n-|-\n</div>\n", "<div>\na|b\n-|-\n</div>\n"},
      {"code spans at a line's start, then a table", "```a``` b\n\n" + table, "<p><code>a</code> b</p>\n" + table_html},
      {"a backtick fence in a tilde fence, then a table", "~~~\n```\n~~~\n\n" + table,
       "<pre><code>```\n</code></pre>\n" + table_html},
      {"a table's body row", "|a|b|\n|---|---|\n|-|-|\n",
       "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>-</td>\n<td>-</td>\n</tr>\n"
       "</tbody>\n</table>\n"},
      {"a paragraph's third line", "a\nb|c\n-|-\n", "<p>a\nb|c\n-|-</p>\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(markdown_html(c.markdown).html, c.html) << c.what;
}

}  // namespace
}  // namespace update_bridge
