#pragma once

#include <cstddef>
#include <string_view>

// How much release notes may bring to the update panel. The notes come from
// outside, and each stage that turns them into what the panel lays out has
// inputs that cost far more than their size: the Markdown renderer pads
// every table row to the header's columns and is quadratic in a line of
// nested quotes; Qt's HTML import is quadratic in how deeply elements nest
// (50,000 nested <div> take a minute); and Qt's layout doubles its work with
// every table nested in a table (14 levels take seconds, thousands overflow
// the stack) and grows with the square of a paragraph's changes of
// direction. Each stage's input is bounded before it runs, by what that
// stage will read: the Markdown by its lines, the page by what can start an
// element at all, and the layout by the imported document itself, which is
// what the layout reads, however the page spelled it. Notes outside the
// bounds are shown as plain text. The figures keep the largest page that
// passes under 100 ms of layout in the panel's view (bench/notes measures
// it).
namespace update_bridge {

// The page before it is rebuilt for Qt's HTML import
// (release_notes_sanitize.hpp). Every element the parser builds starts at
// a "<", however the tag is written, so their count bounds what it builds.
// The import, which costs the rules of the page's style sheet times the
// cube of the nesting, is given only the template's rules and a nesting of
// a few levels: 2000 elements side by side take 10 ms.
struct PageBounds {
  std::size_t bytes = 256 * 1024;
  std::size_t tag_starts = 2000;
  // Text between two tags, weighed by the tags before it. The parser works
  // through text a character at a time, each costing it as much as the
  // elements open nest deep (a formatting element such as <b> is looked
  // for among them), and allocates nothing meanwhile, so its budget of
  // processor time (SanitizeLimits::parse) is not asked until the next tag.
  // Every element open was opened by a tag before the text: the bytes of a
  // run of text times the tags before it bounds what the parser does
  // between two questions. 2000 bytes after 2000 tags take it a few
  // milliseconds; 250 KB after 2000 nested <b> took half a second.
  std::size_t text_by_tags = 4'000'000;
};

// The imported document, as the layout will read it.
struct DocumentBounds {
  // Tables inside tables, the outermost counting 1: every level doubles
  // the layout's work, so a table may hold no other. Any other frame
  // counts as a table.
  std::size_t table_depth = 1;
  // Table cells in all, the costliest part to lay out.
  std::size_t table_cells = 800;
  // Paragraphs, headings, list items and cells' paragraphs.
  std::size_t blocks = 1500;
  // Characters of text, in UTF-16 units.
  std::size_t characters = 32 * 1024;
};

// The text of the imported document, as Qt lays it out. Qt lays a block
// out as a whole, in time that grows with the square of its changes of
// direction (16,000 letters alternating Latin and Hebrew in one paragraph
// take seconds, in blocks of 2,000 a tenth of that), and a character as the
// reader sees it (a grapheme cluster: a letter and its marks, a flag, an
// emoji sequence) with the square of its length. Text past these bounds is
// not refused but reshaped: a longer block is split where a line may break,
// a longer cluster keeps its first units. Real notes never reach either,
// nor the bound of the fonts they ask for, past which they are cut.
struct TextBounds {
  // Characters of one block, in UTF-16 units.
  std::size_t block_characters = 2000;
  // UTF-16 units of one grapheme cluster.
  std::size_t cluster_units = 32;
  // Fonts Qt is asked for: one for each font of the notes (its family,
  // size and weight) and each script of the characters in it, and for the
  // characters of no script of their own (symbols, emoji, flags), each
  // block of 128 code points. The first character of each has Qt look for
  // a font that draws it, through every font the machine has when none
  // does. The notes are cut at the first character past these: notes of a
  // dozen scripts in a few fonts ask for a few dozen.
  std::size_t fonts = 64;
};

// Markdown the renderer reads in about linear time: at most this many
// bytes, quote markers at the start of a line, cells in a table row, and
// cells in all tables as the renderer builds them (every row padded to the
// header's columns).
struct MarkdownBounds {
  std::size_t bytes = 64 * 1024;
  std::size_t quote_depth = 16;
  std::size_t pipes_per_line = 128;
  std::size_t table_cells = DocumentBounds{}.table_cells;
  // For every "]", the "[" before it in its paragraph, in all: the
  // renderer makes a link at a "]" and then walks every bracket still open
  // before it ("![[]()" repeated over 64 KB took it half a second). A
  // paragraph of a thousand links weighs half a million.
  std::size_t bracket_pairs = 2'000'000;
};

// True when Qt's importer may be given `body`: within the size, no more
// "<" than the bound allows, and no text heavier than the bound. Any
// thread.
// Example: "<p>a < b</p>" has 3 tag starts.
bool page_within_bounds(std::string_view body, const PageBounds& bounds = {});

// The heaviest run of text in `page`, as PageBounds::text_by_tags weighs
// it: the bytes from the ">" after a tag to the next tag (a "<" followed by
// a letter, "!", "?" or "/", as the parser starts a tag, a comment or a
// declaration there) times the tags before them, plus one. Everything after
// a <plaintext> tag is text to the parser.
// Example: "ab<p>abc</p>def" weighs 2 * 1, 3 * 2 and 3 * 3: 9.
std::size_t heaviest_text(std::string_view page);

// True when the Markdown renderer may be given `markdown`: within the size,
// no line opening more than `quote_depth` quotes (">>> a" opens 3, spaces
// between the markers allowed), no line with more than `pipes_per_line` "|"
// characters, no more than `bracket_pairs` (a paragraph taken to run to
// the next blank line, one of only blanks), and no more than `table_cells` cells in the tables
// as the renderer pads them. A table starts at its delimiter row ("|---|:-:|", 2
// columns, inside quotes too) and is taken to run to the next blank line,
// one row per line. Any thread.
bool markdown_within_bounds(std::string_view markdown, const MarkdownBounds& bounds = {});

// Cells the Markdown renderer would build for the tables of `markdown`,
// counted as markdown_within_bounds counts them. Example: "|a|b|\n|-|-|\n1\n2"
// is 2 columns by 3 rows, 6 cells.
std::size_t markdown_table_cells(std::string_view markdown);

}  // namespace update_bridge
