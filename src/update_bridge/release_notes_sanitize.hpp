#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Release notes' HTML rebuilt from an HTML5 parse before Qt's importer sees
// it. The importer honours the notes' own style sheets and attributes, and
// its cost grows with the rules times the cube of the nesting (one <style>
// rule over 2,000 nested links takes minutes); it nests what HTML5 closes
// (headings, links), floats images, and reads tags however they are
// spelled. What it is given instead is written here, by us, from the tree
// an HTML5 parser (gumbo) builds: only the elements notes are written
// with, no attributes but a link's address, a task item's box and a
// cell's alignment, no style at all, nesting capped, no table inside a table, and text escaped. Tags
// spelled oddly are read as a browser reads them, once, and written out
// plainly.
namespace update_bridge {

struct SanitizeLimits {
  // Elements inside elements, the outermost counting 1. An element deeper
  // than this keeps its text and loses its tag: the importer's work grows
  // with the cube of the nesting, and notes are never this deep.
  std::size_t depth = 12;
  // Processor time the parse may take, none for no limit. A quarter of a
  // megabyte of notes takes a few milliseconds; a tag of tens of thousands
  // of attributes, which the parser compares each with all before it,
  // would take a minute. The parser's time is asked at every allocation it
  // makes: what it does between two (text at the depth of the elements
  // before it) is bounded by the page (PageBounds::text_by_tags).
  std::optional<std::chrono::milliseconds> parse = std::chrono::milliseconds(100);
};

struct SanitizedNotes {
  std::string html;
  // Characters of text written, in UTF-16 units, before the importer adds
  // any (list markers, line breaks).
  std::size_t characters = 0;
};

// The body of `html` (a whole page or a fragment) as notes: headings,
// paragraphs, lists and their items (a task item's box as
// class="checked"/"unchecked"), quotes, preformatted text, rules, line
// breaks, tables of rows and cells (a cell aligned left, center or right
// keeps its alignment), emphasis, strong, code, struck (as <s>),
// underlined, sub- and superscript, and links to http, https or mailto
// addresses. Scripts, style sheets, images, forms, embedded and
// foreign content go with what they hold; any other element gives up its
// tag and keeps its text. None when the parse takes longer than the
// limit, or once `wanted` (asked as the parser allocates) says it is no
// longer wanted. Any thread.
// Example: "<style>a{color:red}</style><p style='x'>a <b>b</b><img src=x>"
// → "<p>a <b>b</b></p>".
std::optional<SanitizedNotes> sanitized_notes_body(std::string_view html, const SanitizeLimits& limits = {},
                                                   const std::function<bool()>& wanted = {});

}  // namespace update_bridge
