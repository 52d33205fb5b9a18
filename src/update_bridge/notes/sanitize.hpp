#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "update_bridge/notes/bounds.hpp"

// Release notes' HTML rebuilt from an HTML5 parse before Qt's importer sees
// it. The importer honours the notes' own style sheets and attributes, and
// its cost grows with the rules times the cube of the nesting (one <style>
// rule over 2,000 nested links takes minutes); it nests what HTML5 closes
// (headings, links), floats images, and reads tags however they are
// spelled. What it is given instead is written here, by us, from the tree
// an HTML5 parser (gumbo) builds: only the elements notes are written
// with, no attributes but a link's address, a task item's box, a cell's
// alignment, the class of a list's later part and the style that hides
// Qt's numbers on a list that writes its own, no other style, nesting
// capped, no table inside a table, and text escaped. Tags spelled oddly are
// read as a browser reads them, once, and written out plainly. What Qt
// builds of the page is counted as it is written (DocumentBounds).
namespace update_bridge {

struct SanitizeLimits {
  // Elements inside elements, the outermost counting 1. An element deeper
  // than this keeps its text and loses its tag: the importer's work grows
  // with the cube of the nesting, and notes are never this deep.
  std::size_t depth = 12;
  // What the parser is given: the beginning of the page within these
  // (page_kept()). Its parse counts what it allocates as it goes and
  // finds no more than page_work() counted; were it to, it would keep a
  // shorter beginning.
  PageBounds page;
  // What Qt is given: the notes end before the block past these.
  DocumentBounds document;
};

// Items in each part of a bulleted list as it is written for the importer:
// a part after the first has no room above it, so the parts read as one.
inline constexpr std::size_t kBulletedListPart = 64;

// A table longer than this is written in parts, each a table of its own
// that the layout lays out as one of its parts (layout.hpp), so that notes
// cut in a long table keep its rows before the cut: up to kTablePartCells
// cells, and a row more once its text has passed kTablePartCharacters.
// Every part is as wide as the notes, its columns as wide as the widest
// text of each across the whole table makes them (as a browser's fixed
// layout of a table, which goes by its first row, keeps its columns), and
// a part after the first has a cell padding of kTablePartPadding, which no
// other table has, by which the notes' document tells it and leaves no
// room above it.
inline constexpr std::size_t kTablePartCells = 256;
inline constexpr std::size_t kTablePartCharacters = 2000;
inline constexpr int kTablePartPadding = 1;
// A table one of whose rows holds more text than this (UTF-16 units),
// which no part could divide and which Qt would lay out whole, at the cost
// of its text several times over (a page laid out in a table's cell), is
// written as its cells' blocks, one after another, which the layout lays
// out a part at a time.
inline constexpr std::size_t kTableRowCharacters = 4 * kTablePartCharacters;

struct SanitizedNotes {
  std::string html;
  // Characters of text written, in UTF-16 units, before the importer adds
  // any (list markers, line breaks).
  std::size_t characters = 0;
  // True when the notes end early, at the page's bounds or the document's.
  bool cut = false;
  // What the parse allocated.
  std::size_t allocations = 0;
};

// The body of `html` (a whole page or a fragment) as notes: headings,
// paragraphs, lists and their items (a task item's box as
// class="checked"/"unchecked"), quotes, preformatted text, rules, line
// breaks, tables of rows and cells (a cell aligned left, center or right
// keeps its alignment), emphasis, strong, code, struck (as <s>),
// underlined, sub- and superscript, and links to http, https or mailto
// addresses. A long bulleted list is written in parts, and so is a long
// table (kTablePartCells); a numbered list Qt cannot number itself (one
// that starts at another number than 1, whose items set their numbers,
// that counts down, numbers in letters or Roman numerals, or whose numbers
// end in a parenthesis: elements.hpp) is written as a list without
// markers whose items start with their numbers, in parts as well.
// Formatting inside the same is written once; formatting the parser put
// between a list and its items (left open in an item) is written inside
// each item, as browsers show it; a preformatted text's last line feed,
// which ends its last line, is not written. An image is its alternative
// text. Scripts, style sheets, forms, embedded and foreign content go
// with what they hold; any other element gives up its tag and keeps its
// text. Only the beginning of the page within the limits is read, and the
// notes end where what Qt would build of them passes them (cut). None
// only once `wanted` (asked as the parser allocates) says it is no longer
// wanted. Any thread.
// Example: "<style>a{color:red}</style><p style='x'>a <b>b</b><img src=x>"
// → "<p>a <b>b</b></p>".
std::optional<SanitizedNotes> sanitized_notes_body(std::string_view html, const SanitizeLimits& limits = {},
                                                   const std::function<bool()>& wanted = {});

}  // namespace update_bridge
