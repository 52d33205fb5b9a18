#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "update_bridge/notes/bounds.hpp"

// Markdown release notes as HTML, written by us as md4c reports the
// document: CommonMark with the table, strikethrough and task-list
// extensions and no other, HTML blocks and inline HTML as written (the
// page is sanitized before Qt reads it, notes/sanitize.hpp).
//
// What the HTML may cost is kept while it is written: a reference
// definition is written again at every use, so a short note may ask for
// gigabytes (a long address used six times in each of thousands of
// paragraphs), and the parse stops as soon as the HTML reaches its budget.
// md4c reads in linear time but for the containers (quotes, list items)
// a line continues, which it walks for every line: those are bounded
// before it runs (notes/bounds.hpp).
namespace update_bridge {

// The HTML a Markdown note may become, what the page may hold: notes as
// authors write them (lists, tables, links, emphasis) become one and a
// half to two times their size.
inline constexpr std::size_t kMarkdownHtmlBytes = PageBounds{}.bytes;

struct MarkdownHtml {
  std::string html;
  // The budget stopped the parse: `html` ends after the last block written
  // whole.
  bool cut = false;
  // Where the last block written whole ends its text (before its end tag),
  // where an ellipsis marks notes that end early.
  std::size_t last_text = 0;
};

// `markdown` as HTML, at most `budget` bytes of it, counted as they are
// written (a link's address and title at every use, escaped). Any thread.
// Example: "*a* & [b](https://b.example)" →
// "<p><em>a</em> &amp; <a href=\"https://b.example\">b</a></p>\n".
MarkdownHtml markdown_html(std::string_view markdown, std::size_t budget = kMarkdownHtmlBytes);

}  // namespace update_bridge
