#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "update_bridge/release_notes_bounds.hpp"

// Release notes' HTML rebuilt from an HTML5 parse before Qt's importer sees
// it. The importer honours the notes' own style sheets and attributes, and
// its cost grows with the rules times the cube of the nesting (one <style>
// rule over 2,000 nested links takes minutes); it nests what HTML5 closes
// (headings, links), floats images, and reads tags however they are
// spelled. What it is given instead is written here, by us, from the tree
// an HTML5 parser (gumbo) builds: only the elements notes are written
// with, no attributes but a link's address, a task item's box, a cell's
// alignment and the class of a list's later part, no style at all, nesting
// capped, no table inside a table, and text escaped. Tags spelled oddly are
// read as a browser reads them, once, and written out plainly.
namespace update_bridge {

struct SanitizeLimits {
  // Elements inside elements, the outermost counting 1. An element deeper
  // than this keeps its text and loses its tag: the importer's work grows
  // with the cube of the nesting, and notes are never this deep.
  std::size_t depth = 12;
  // What the parser may build: its allocations, each node, attribute,
  // text buffer and list growth one, counted as it makes them. A page
  // within the page's bounds (release_notes_bounds.hpp) builds about ten
  // for each tag (a changelog of 1,200 items and 7,300 tags, 70,000); the
  // parser's own repair of misnested formatting builds more: each element
  // it reconstructs for a formatting element still open is a new node, so
  // that paragraphs each leaving a bold element of its own open build as
  // many as the square of their count (1,000 of them, 14 KB, three million
  // in over a second). Its time grows with what it builds, half a
  // microsecond an allocation or less: the count bounds it the same on
  // every machine. None for no limit.
  std::optional<std::size_t> allocations = std::size_t(200'000);
  // Attributes the parser compares, each with those before it in its tag,
  // counted before it runs (page_work()): it allocates nothing for them,
  // and a tag of 30,000 attributes takes it seconds. None for no limit.
  std::optional<std::size_t> attribute_pairs = PageBounds{}.attribute_pairs;
  // Items of numbered lists, in all. Qt adds an item to a list, and takes
  // one away, in time that grows with the items already in it: importing
  // one list of 24,000 items took 16 s, and cutting it to the document's
  // blocks 13 s more. A bulleted list is written in parts of
  // kBulletedListPart items, which Qt lays out as one list; the parts of a
  // numbered list would each count from 1 again, so the notes end before
  // the item past this (SanitizedNotes::cut).
  std::size_t numbered_items = 3'000;
  // Elements that start a block of their own (paragraphs, headings, list
  // items, cells and the like), in all: the notes end before the one past
  // this, rather than have the importer build blocks only to have them cut
  // (cut_to_bounds() still cuts the document exactly).
  std::size_t blocks = DocumentBounds{}.blocks;
};

// Items in each part of a bulleted list as it is written for the importer:
// a part after the first has no room above it, so the parts read as one.
inline constexpr std::size_t kBulletedListPart = 64;

struct SanitizedNotes {
  std::string html;
  // Characters of text written, in UTF-16 units, before the importer adds
  // any (list markers, line breaks).
  std::size_t characters = 0;
  // True when the notes end early, at the bound of numbered items or of
  // blocks.
  bool cut = false;
};

// The body of `html` (a whole page or a fragment) as notes: headings,
// paragraphs, lists and their items (a task item's box as
// class="checked"/"unchecked"), quotes, preformatted text, rules, line
// breaks, tables of rows and cells (a cell aligned left, center or right
// keeps its alignment), emphasis, strong, code, struck (as <s>),
// underlined, sub- and superscript, and links to http, https or mailto
// addresses (a long bulleted list in parts, numbered lists within their
// bound). Scripts, style sheets, images, forms, embedded and
// foreign content go with what they hold; any other element gives up its
// tag and keeps its text. None when the parse builds, or its tags
// compare, more than the limits allow, or once `wanted` (asked as the parser allocates) says it is no
// longer wanted. Any thread.
// Example: "<style>a{color:red}</style><p style='x'>a <b>b</b><img src=x>"
// → "<p>a <b>b</b></p>".
std::optional<SanitizedNotes> sanitized_notes_body(std::string_view html, const SanitizeLimits& limits = {},
                                                   const std::function<bool()>& wanted = {});

}  // namespace update_bridge
