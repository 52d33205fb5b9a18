#pragma once

#include <cstddef>
#include <string_view>

// How much structure release notes may bring to the update panel. The notes
// come from outside, and both stages that turn them into a page shown by Qt
// have inputs that cost far more than their size: the Markdown renderer is
// quadratic in a line of nested quotes or a table row of many cells, and
// Qt's text layout doubles its work with every table nested in a table (14
// levels take seconds, thousands overflow the stack) and imports deeply
// nested blocks in quadratic time. Notes outside these bounds are shown as
// plain text. The figures keep the largest page that passes under 100 ms
// of layout in the panel's view (bench/notes measures it).
namespace update_bridge {

struct NotesBounds {
  // Elements open inside one another, e.g. <ul><li><p> is 3.
  std::size_t depth = 24;
  // Tables inside tables, the outermost counting 1: every level doubles
  // the layout's work, so a table may hold no other.
  std::size_t table_depth = 1;
  // Table cells (<td>, <th>) in all, the costliest element to lay out.
  std::size_t table_cells = 800;
  // Start tags in all.
  std::size_t elements = 1500;
  // Bytes of text between the tags, a character reference ("&amp;")
  // counting one.
  std::size_t text_bytes = 32 * 1024;
  // Bytes in all, tags and attributes included.
  std::size_t bytes = 256 * 1024;
};

// Markdown the renderer reads in about linear time: at most this many
// bytes, quote markers at the start of a line and cells in a table row.
struct MarkdownBounds {
  std::size_t bytes = 64 * 1024;
  std::size_t quote_depth = 16;
  std::size_t pipes_per_line = 128;
};

// What an HTML body holds, as Qt's importer would nest it: end tags that
// HTML lets a writer leave out (</p>, </li>, </td>…) are implied where the
// next element closes them, void elements (<br>, <img>…) hold nothing, and
// comments, doctypes and the text inside tags count as nothing.
// Example: "<ul><li>a<li>b</ul>" is depth 2, no table, 3 elements, 2 text
// bytes, 19 bytes.
struct HtmlShape {
  std::size_t depth = 0;
  std::size_t table_depth = 0;
  std::size_t table_cells = 0;
  std::size_t elements = 0;
  std::size_t text_bytes = 0;
  std::size_t bytes = 0;
};

// Measures `html`, stopping early once a figure passes its bound in
// `bounds` (the figures are then only known to exceed it). Any thread.
HtmlShape measure_html(std::string_view html, const NotesBounds& bounds = {});

// True when every figure of `shape` is within `bounds`.
bool within(const HtmlShape& shape, const NotesBounds& bounds = {});

// True when the Markdown renderer may be given `markdown`: within the size,
// no line opening more than `quote_depth` quotes (">>> a" opens 3, spaces
// between the markers allowed) and no line with more than `pipes_per_line`
// "|" characters. Any thread.
bool markdown_within_bounds(std::string_view markdown, const MarkdownBounds& bounds = {});

}  // namespace update_bridge
