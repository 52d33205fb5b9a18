#pragma once

#include <cstddef>
#include <string_view>

// How much release notes may bring to the update panel. The notes come from
// outside, and each stage that turns them into what the panel lays out has
// inputs that cost far more than their size: the Markdown renderer pads
// every table row to the header's columns and is quadratic in a line of
// nested quotes; the HTML parser works at the depth of the elements it
// holds open; Qt's HTML import is quadratic in how deeply elements nest
// (50,000 nested <div> take a minute); and Qt's layout doubles its work with
// every table nested in a table (14 levels take seconds, thousands overflow
// the stack), grows with the square of a paragraph's changes of direction
// and goes a run of one script, direction and font at a time. Each stage's
// input is bounded before it runs, by counting what that stage will read:
// the Markdown by its lines, the page by what its parser does with it, and
// the layout by the imported document itself, which is what the layout
// reads, however the page spelled it, and by what laying out its text in
// its fonts weighs. No clock decides: the same notes give the same result
// on any machine. Notes outside the bounds are shown as plain text, or cut
// where their layout passes its own. The figures are set by what each thing counted costs the
// window's thread, measured, so that notes as authors write them, up to as
// long as a document may hold, pass every one, and the heaviest notes the
// bounds let through, every bound reached at once, stay well under 100 ms
// there (bench/notes measures both).
namespace update_bridge {

// The page before it is rebuilt for Qt's HTML import
// (release_notes_sanitize.hpp), bounded by what the HTML parser does with
// it (page_work()). Every element the parser builds starts at a "<",
// however the tag is written, so their count bounds what it builds and
// the import, which is given only the template's rules and a nesting of a
// few levels: 2000 elements side by side take it 10 ms.
struct PageBounds {
  std::size_t bytes = 256 * 1024;
  std::size_t tag_starts = 8000;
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

// The imported document, as the layout will read it.
struct DocumentBounds {
  // Tables inside tables, the outermost counting 1: every level doubles
  // the layout's work, so a table may hold no other. Any other frame
  // counts as a table.
  std::size_t table_depth = 1;
  // Table cells in all, the costliest part to lay out.
  std::size_t table_cells = 800;
  // Paragraphs, headings, list items and cells' paragraphs, about 8
  // microseconds each to lay out (12,000 one-letter paragraphs take the
  // window's thread 100 ms). A program's history of short changes as long
  // as a document may hold makes 2,000; this leaves room for ten
  // characters a block.
  std::size_t blocks = 3000;
  // Characters of text, in UTF-16 units: as many as a page within its
  // bounds may hold (no character takes more units than bytes), so that
  // only the other bounds refuse notes. The layout's work is bounded by
  // what it weighs (LayoutBounds) and the characters of a block
  // (TextBounds).
  std::size_t characters = PageBounds{}.bytes;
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

// What laying the notes out costs the window's thread, counted in what the
// layout goes through, each thing weighed by what it costs there as
// bench/notes measures it on a calm machine (a unit is what a character of
// plain text costs, about a third of a microsecond): Qt lays text out and
// shapes it a run at a time, a run being text of one script, one direction
// and one format; it loads each face of a font from its file (1.3 to 1.8
// ms); and it decodes the picture of every glyph of a colour font each time
// it lays one out (0.1 to 0.3 ms an emoji or a flag). Notes past the total
// are cut where they pass it, between characters as the reader sees them,
// ending in an ellipsis (a table going whole): the heaviest notes it lets
// through, at the total, cost the window's thread 55 to 85 ms. Notes as
// authors write them stay inside: a changelog of 1,200 items weighs 195,000,
// emoji-rich notes (an emoji on each of 180 changes) 145,000, notes in
// eighteen languages 143,000; 8,000 flags, a thousand emoji or text
// changing direction at every letter are cut.
struct LayoutBounds {
  std::size_t character = 1;
  // A block, each starting a run.
  std::size_t block = 40;
  // A block in a table's cell, on top of its weight as a block.
  std::size_t cell = 70;
  // A run after a block's first: at each change of script, direction or
  // format (a change of font is one).
  std::size_t run = 12;
  // A code point drawn in a colour font, blanks, joiners and variation
  // selectors aside: an emoji, half a flag, a skin tone.
  std::size_t colour_point = 500;
  // A face (a family in a weight and a style) the notes are drawn in.
  std::size_t face = 6000;
  std::size_t total = 250'000;
};

// The fonts the notes are drawn in (release_notes_fonts.hpp). The thread
// that draws them opens the file of each family in a weight and a style
// once (half a millisecond or so on a machine of a few hundred fonts; its
// other sizes cost little more); every character is drawn in its own font
// or in one chosen for it beforehand, never looked for as it is drawn.
// Characters that would take a font past these bounds keep their place in
// the text and are drawn in the notes' own font, which may lack them.
// What each change of font costs the layout is weighed with the rest of it
// (LayoutBounds). Notes of eighteen languages, each with a heading, a bold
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
// "<" than the bound allows, and what the parser does with it within the
// bounds. Any thread.
// Example: "<p>a < b</p>" has 3 tag starts.
bool page_within_bounds(std::string_view body, const PageBounds& bounds = {});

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
