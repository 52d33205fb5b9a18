#pragma once

#include <cstddef>
#include <string_view>

// How much release notes may bring to the update panel. The notes come from
// outside, and each stage of their conversion has inputs that cost far more
// than their size: the Markdown renderer pads every table row to the
// header's columns and is quadratic in a line of nested quotes; the HTML
// parser works at the depth of the elements it holds open; Qt's layout,
// which runs in the conversion too, grows with the square of a
// paragraph's changes of direction and goes a block and a cell at a time.
// The window's thread is handed the converted document laid out and only
// draws it: what it costs there no longer grows with the notes, and
// these bounds protect only the conversion's time and its memory. Each
// stage's input is bounded before it runs, by counting what that stage
// will read: the Markdown by its lines, the page by what its parser does
// with it, the imported document by its blocks and cells. No clock
// decides: the same notes give the same result on any machine. Notes past
// a bound are shown formatted from their beginning, cut at the end of a
// block and ending in an ellipsis; notes as authors write them, up to the
// page's size, pass every one (bench/notes measures the conversion of the
// heaviest).
namespace update_bridge {

// The page before it is rebuilt for Qt's HTML import
// (release_notes_sanitize.hpp), bounded by what the HTML parser does with
// it (page_work()). Every element the parser builds starts at a "<",
// however the tag is written, so their count bounds what it builds and
// the import, which is given only the template's rules and a nesting of a
// few levels: 2000 elements side by side take it 10 ms. The bytes bound
// the notes as written, whatever their format (the HTML the Markdown
// renderer makes of them is bounded by the rest).
struct PageBounds {
  std::size_t bytes = 256 * 1024;
  // An HTML changelog of 1,200 items is 7,400 tags, a list of 3,000 items
  // 6,000.
  std::size_t tag_starts = 24'000;
  // The parser's steps, as page_work() counts them (a third of them or
  // fewer are real): 64 million take it under 10 ms, 250 KB of text after
  // 2000 nested <b> (1.5 billion) took it 150 ms to half a second, and a
  // changelog of a hundred items and a long code block weighs 170,000.
  std::size_t work = 64'000'000;
  // Attributes the parser compares, each with those before it in its tag:
  // a million pairs take it 5 ms, 30,000 attributes in one tag (450
  // million pairs) seconds.
  std::size_t attribute_pairs = 1'000'000;
};

// What the HTML parser does with a page, counted before it runs. It works
// through text a character at a time, each costing it as many steps as
// the elements open nest deep (a formatting element such as <b> is looked
// for among them), and each tag costs it a walk of them for its scope: the
// work is the bytes of text and the tags, each weighed by the elements the
// parser may hold open there. That is modelled from the tokenizer's own
// reading of the page (tags, attributes and quoted values, comments, raw
// text), the elements opened by start tags and closed by their end tags
// or by those the parser closes them by (a list item by the next, say),
// never below what the parser holds open: where the page leaves what the
// model follows (SVG, MathML, a script with a comment in it), every tag
// after counts as opening an element that stays open.
// Example: "<ul><li>a</li></ul><pre>abc</pre>" weighs <ul> 4, <li> 7, "a"
// 10, </li> 10, </ul> 7, <pre> 4, "abc" 3 * 7 and </pre> 7: 70.
struct PageWork {
  std::size_t work = 0;
  std::size_t attribute_pairs = 0;
  // The most elements the parser may have held open at once, the
  // document's own included.
  std::size_t deepest = 0;
};
PageWork page_work(std::string_view page);

// The imported document, as the conversion builds and lays it out: a
// block costs it some 15 microseconds (12,000 one-word paragraphs took
// 200 ms), and a table's cell three times that, Qt laying each out twice
// (a table of 1,000 changes of four columns, 4,004 cells, 180 ms). Notes
// as authors write them, up to the page's bytes, make a few thousand
// blocks; a program's history of one-line changes as long as the page may
// hold makes some 15,000. Notes past these are cut at the block, or the
// table's row, that passes them.
struct DocumentBounds {
  std::size_t blocks = 8'000;
  std::size_t table_cells = 4'096;
};

// The text of the imported document, as Qt lays it out. Qt lays a block
// out as a whole, in time that grows with the square of its changes of
// direction (16,000 letters alternating Latin and Hebrew in one paragraph
// take seconds, in blocks of 2,000 a tenth of that), and a character as the
// reader sees it (a grapheme cluster: a letter and its marks, a flag, an
// emoji sequence) with the square of its length. Text past these bounds is
// not refused but reshaped: a longer block is split where a line may
// break, a longer cluster keeps its first units.
struct TextBounds {
  // Characters of one block, in UTF-16 units.
  std::size_t block_characters = 2000;
  // UTF-16 units of one grapheme cluster.
  std::size_t cluster_units = 32;
};

// The fonts the notes are drawn in (release_notes_fonts.hpp). The thread
// that draws them opens the file of each family in a weight and a style
// once (half a millisecond or so on a machine of a few hundred fonts; its
// other sizes cost little more); every character is drawn in its own font
// or in one chosen for it beforehand, never looked for as it is drawn.
// Characters that would take a font past these bounds keep their place in
// the text and are drawn in the notes' own font, which may lack them.
// Notes of eighteen languages, each with a heading, a bold
// and an emphasised line, ask for a dozen families and some 26 faces (here,
// with no font for Chinese, Japanese or Korean); a note of one letter of
// each of 160 scripts, or of random bytes, asks for more than a hundred
// families.
struct FontBounds {
  // Families the characters the notes' own fonts lack are drawn in.
  std::size_t fallback_families = 24;
  // Faces in all, a family in a weight and a style each (its sizes not
  // counted), the notes' own included.
  std::size_t faces = 48;
};

// Markdown the renderer reads in about linear time: at most this many
// bytes, quote markers at the start of a line, cells in a table row, and
// cells in all tables as the renderer builds them (every row padded to the
// header's columns).
struct MarkdownBounds {
  std::size_t bytes = PageBounds{}.bytes;
  // Lines that hold anything, each of which may start a block: no more
  // than the document keeps. The renderer builds a node for each list
  // item: 60,000 items of a line each took it 55 ms, only for the
  // document to keep 8,000 of them.
  std::size_t lines = DocumentBounds{}.blocks;
  std::size_t quote_depth = 16;
  std::size_t pipes_per_line = 128;
  std::size_t table_cells = DocumentBounds{}.table_cells;
  // For every "]", the "[" before it in its paragraph, in all: the
  // renderer makes a link at a "]" and then walks every bracket still open
  // before it ("![[]()" repeated over 64 KB took it half a second). A
  // paragraph of a thousand links weighs half a million.
  std::size_t bracket_pairs = 2'000'000;
};

// How much of `body` Qt's importer may be given: all of it when it is
// within the size, has no more "<" than the bound allows and what the
// parser does with it is within the bounds, else the longest beginning
// that is, ending after a block's end tag where one allows it, else before
// a "<". Any thread.
// Example: "<p>a</p><p>b</p>" with room for 4 tag starts keeps "<p>a</p>".
std::size_t page_kept(std::string_view body, const PageBounds& bounds = {});

// True when all of `body` is kept (page_kept()). Any thread.
// Example: "<p>a < b</p>" has 3 tag starts.
bool page_within_bounds(std::string_view body, const PageBounds& bounds = {});

// How much of `markdown` the renderer may be given, in whole lines: all of
// it when it is within the size, no line opens more than `quote_depth`
// quotes (">>> a" opens 3, spaces between the markers allowed), no line has
// more than `pipes_per_line` "|" characters, no more than `bracket_pairs`
// (a paragraph taken to run to the next blank line, one of only blanks),
// and no more than `table_cells` cells in the tables as the renderer pads
// them; else up to the start of the first line that passes one. A table
// starts at its delimiter row ("|---|:-:|", 2 columns, inside quotes too)
// and is taken to run to the next blank line, one row per line. Any
// thread.
// Example: "a\n" + 129 "|" keeps "a\n".
std::size_t markdown_kept(std::string_view markdown, const MarkdownBounds& bounds = {});

// True when all of `markdown` is kept (markdown_kept()). Any thread.
bool markdown_within_bounds(std::string_view markdown, const MarkdownBounds& bounds = {});

// Cells the Markdown renderer would build for the tables of `markdown`,
// counted as markdown_within_bounds counts them. Example: "|a|b|\n|-|-|\n1\n2"
// is 2 columns by 3 rows, 6 cells.
std::size_t markdown_table_cells(std::string_view markdown);

}  // namespace update_bridge
