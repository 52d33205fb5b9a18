#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How much release notes may bring to the update panel. The notes come from
// outside, and each stage of their conversion has inputs that cost far more
// than their size: the Markdown parser walks every container a line
// continues and looks a link's lines up from its paragraph's start; the
// HTML parser works at the depth of the elements it holds open and rebuilds
// the formatting left open in every paragraph after; Qt builds a block for
// every line of preformatted text, lays a block out in time that grows with
// the square of its changes of direction, and decodes the picture of every
// colour glyph it lays out. Each stage is bounded by construction: before
// it runs, by counting what it will read (the Markdown, the page, the
// imported document's directions and fonts), or as it goes (the Markdown's
// HTML, counted as it is written; the page as it is rewritten for Qt,
// counted in what Qt will build of it); and Qt's layout, which no count
// foresees whole, by its own processor time against what an ordinary
// note's layout costs the same thread (kLayoutBudget, layout.hpp), a part
// of the document at a time. Only that last bound is a clock, and what a
// count bounds no clock cuts. Notes past a bound are shown formatted from their
// beginning, cut at the end of a block and ending in an ellipsis; notes as
// authors write them, up to the page's size, pass every one (bench/notes
// measures the conversion of the heaviest within them).
namespace update_bridge {

// Notes as written, whatever their format: past this they are cut at the
// end of a line, a block or a tag.
inline constexpr std::size_t kMaxNotesBytes = 256 * 1024;

// The page before it is rebuilt for Qt's HTML import
// (notes/sanitize.hpp), bounded by what the HTML parser (gumbo)
// does with it (page_work()): its steps, the attributes it compares, and
// what it allocates, which the sanitizer's parse counts again as it goes
// and never finds past what was counted here. The bytes bound the notes as
// written are bounded by kMaxNotesBytes; the page's, twice that, are what
// the HTML a Markdown note becomes may take (notes/markdown.hpp):
// the parser reads some 6 MB of text a second.
struct PageBounds {
  std::size_t bytes = 2 * kMaxNotesBytes;
  // An HTML changelog of 1,200 items is 7,400 tags, a list of 3,000 items
  // 6,000.
  std::size_t tag_starts = 24'000;
  // The parser's steps, as page_work() counts them (a third of them or
  // fewer are real): 64 million take it under 10 ms, 250 KB of text after
  // 2000 nested <b> (1.5 billion) took it 150 ms to half a second, and a
  // changelog of a hundred items and a long code block weighs 170,000.
  std::size_t work = 64'000'000;
  // Attributes the parser compares, each with those before it in its tag,
  // and those of an <html> or <body> start tag with all the element holds
  // already: a million pairs take it 5 ms, 30,000 attributes in one tag
  // (450 million pairs) seconds, and so did <body> tags repeated with 40
  // attributes each, 256 KB of them.
  std::size_t attribute_pairs = 1'000'000;
  // What the parser allocates, as page_work() counts it (at least what it
  // does, which is from a third to a half of it: 1,000 paragraphs of 44
  // attributes with values count some 550,000), some 0.15 microseconds
  // each: 24,000 tags of text count about 200,000, the 1,200-item
  // changelog 90,000.
  std::size_t allocations = 1'000'000;
};

// What Qt builds of the page and lays out in the conversion, counted as
// the sanitizer writes the page for it (notes/sanitize.hpp): a
// block costs some 15 microseconds (12,000 one-word paragraphs took 200
// ms), a table's cell three times that, Qt laying each out twice (a table
// of 1,000 changes of four columns, 4,004 cells, 180 ms). Every line of
// preformatted text is a block, and so is every paragraph separator
// (U+2029) however written; a table's rows are as wide as its widest (a
// long table is written in parts, kTablePartCells, which the layout lays
// out one at a time, and one with a row no part could divide as its
// cells' blocks, kTableRowCharacters); a line break ends a line Qt lays
// out of its own. Notes as authors write
// them, up to the page's bytes, make a few thousand blocks; a program's
// history of one-line changes as long as the page may hold makes some
// 15,000. Notes past these are cut at the end of the block, or the table's
// row, before the one that passes them. Numbered list items are bounded of
// their own: Qt adds an item to a list in time that grows with the items
// already in it (importing one list of 24,000 items took 16 s), so a
// bulleted list is written in parts of a bounded number of items, but the
// parts of a list Qt numbers would each count from 1 again.
//
// Changes of direction are counted in the document Qt built, block by
// block, as runs of one direction and level the way the bidi algorithm
// (ICU's) resolves them, digits among letters included: a block's layout
// costs more the more runs it holds, and the notes end before the run
// that passes the bound (cut_at_direction_changes(),
// notes/document.hpp).
struct DocumentBounds {
  std::size_t blocks = 8'000;
  std::size_t table_cells = 4'096;
  std::size_t line_breaks = 8'000;
  // Runs past the first of each block. 32,000 letters of Latin and Hebrew
  // in turn took 90 ms on a calm machine; a note in Arabic or Hebrew with
  // English names changes a few times a line.
  std::size_t direction_changes = 32'000;
  std::size_t numbered_items = 3'000;
  // A table is a frame of its own, which Qt imports, walks and lays out at
  // some ten times a block's cost whatever it holds: 4,000 tables of one
  // cell took half a second before any was laid out. Notes hold a table a
  // release at most.
  std::size_t tables = 1'000;
};

// The text of the imported document, as Qt lays it out. Qt lays a block
// out as a whole, in time that grows with the square of its changes of
// direction (16,000 letters alternating Latin and Hebrew in one paragraph
// take seconds, in blocks of 2,000 a tenth of that), and a character as the
// reader sees it (a grapheme cluster: a letter and its marks, a flag, an
// emoji sequence) with the square of its length. Text past these bounds is
// not refused but reshaped: a longer block is split where a line may
// break, a longer cluster keeps its first units and an ellipsis marks the
// rest.
struct TextBounds {
  // Characters of one block, in UTF-16 units.
  std::size_t block_characters = 2000;
  // UTF-16 units of one grapheme cluster.
  std::size_t cluster_units = 32;
};

// The fonts the notes are drawn in (notes/fonts.hpp). The thread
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
//
// What the fonts chosen make Qt's layout do is bounded as well, and the
// notes end before the character that passes a bound: each stretch of
// text drawn in a font other than its own is a run Qt shapes apart, and Qt
// decodes the picture of every glyph drawn from a colour font each time
// it lays one out, counted a grapheme cluster at a time (a letter and a
// skin tone, a joined sequence, a flag each one) in the font chosen for
// it.
struct FontBounds {
  // Families the characters the notes' own fonts lack are drawn in.
  std::size_t fallback_families = 24;
  // Faces in all, a family in a weight and a style each (its sizes not
  // counted), the notes' own included.
  std::size_t faces = 48;
  // Stretches drawn in a font other than their own: the Japanese
  // changelog of the tests (a Latin word every twenty characters) has
  // 2,093; 16,000 of "a✓" took 230 ms to lay out at load 5. One in a
  // table's cell counts three, as Qt shapes the cells' runs three times.
  std::size_t changes = 16'000;
  // Grapheme clusters drawn from a colour font: a changelog of 150 KB with
  // an emoji on every entry has 1,471 where Debian's Noto fonts draw them.
  // 3,000 rockets took 560 ms to lay out on a machine at load 8, 2,000 a
  // letter and a skin tone each 400 ms at load 5. One in a table's cell
  // counts three: Qt lays the cells out three times (2,000 rockets in the
  // rows of one table took 715 ms at load 9, laid out as one part).
  std::size_t colour_clusters = 2'000;
};

// Markdown the parser (md4c) reads in about linear time. It walks every
// container a line continues (a list item, a quote) for every blank line
// (40,000 list items nested in one line, then blank lines, took it 9.5
// s); and for every link it looks the link's lines up from the start of
// its paragraph (a table or a paragraph of 32,000 lines of "[a]" took it
// 2.4 s), reading the lines from its opening bracket to its closing one
// again (a thousand brackets around 200 KB took it 440 ms). Each is counted
// a line at a time, and the Markdown ends before the line that passes its
// bound.
struct MarkdownBounds {
  std::size_t bytes = kMaxNotesBytes;
  // List items and quotes open at once, as far as a line can tell: notes
  // nest three or four deep.
  std::size_t containers = 32;
  // For every "]" after a "[" in its paragraph, its line in the paragraph,
  // twice the bytes from that "[", and 64: some 1 to 2 nanoseconds each. A
  // table of 2,000 rows with a link in each weighs 2 million.
  std::size_t bracket_weight = 64'000'000;
};

}  // namespace update_bridge
