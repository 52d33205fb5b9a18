#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The page as the HTML parser's tokenizer reads it: its characters, the
// kinds of its elements by name, its tags, comments, raw text and script
// text. The page model (page_work.cpp) counts what the parser does with
// them.
namespace update_bridge::html_tokens {

bool letter(char c);
bool blank(char c);
char lower(char c);

// What the parser does with an element, by its name: the rules of
// page_tokens.cpp, each a bit, looked up once for each tag read.
enum Kind : std::uint32_t {
  // Closed as it is opened.
  kVoid = 1u << 0,
  // Its start tag has the tokenizer read text up to its end tag (RCDATA and
  // RAWTEXT; a script's text has states of its own).
  kRawText = 1u << 1,
  // Opens foreign content (SVG, MathML), whose elements follow rules of
  // their own.
  kForeign = 1u << 2,
  // A start tag that closes a <p> open in button scope.
  kClosesParagraph = 1u << 3,
  // Closed without its end tag before the parser closes a block by its own.
  kClosedImplicitly = 1u << 4,
  // An end tag that closes its element and every one after it.
  kClosesDownTo = 1u << 5,
  // An end tag that ends a block of the notes: where a beginning of the
  // page may end.
  kEndsABlock = 1u << 6,
  // Kept on the parser's list of formatting elements while open: one left
  // open is built again in every block after it.
  kFormatting = 1u << 7,
  // The elements a start tag closes when they were opened last.
  kListItem = 1u << 8,
  kTermOrDefinition = 1u << 9,
  kParagraph = 1u << 10,
  kCell = 1u << 11,
  kRow = 1u << 12,
  kTableSection = 1u << 13,
  // A frameset, which ignores most tags: where this model stops following
  // the tree.
  kFrameset = 1u << 14,
  // A start tag that ends the foreign content it is found in (gumbo's
  // list).
  kBreaksOut = 1u << 15,
  // A start tag by which the parser, in a table, may close what its cell
  // holds.
  kTableStructure = 1u << 16,
};

// Tag names compare with ASCII case ignored.
bool same_name(std::string_view a, std::string_view b);

// The kinds of the element `name`, its ASCII case ignored.
// Example: "LI" is a list item, closed implicitly, closes a paragraph, ends a
// block and closes down to itself.
std::uint32_t kinds_of(std::string_view name);

// Whether a start tag of the kinds `name` closes the element opened last,
// of the kinds `open`, as the parser closes it (one list item, term or
// paragraph by the next, a cell or row by the next).
bool closed_by_start(std::uint32_t open, std::uint32_t name);

struct Tag {
  std::string_view name;
  std::uint32_t kinds = 0;
  bool closing = false;
  std::size_t attributes = 0;
  // What the parser allocates for the attributes: each one's own, and one
  // more each time a name's or a value's buffer doubles.
  std::size_t attribute_allocations = 0;
  // Ends in "/>", which closes a foreign element as it opens.
  bool self_closing = false;
  // Just past its ">", or npos when the page ends first and the tokenizer
  // drops it.
  std::size_t end = std::string_view::npos;
};

// The tag at `at` ("<" and a letter, or "</" and a letter), read as the
// tokenizer reads it: its name up to a blank, "/" or ">", then attributes,
// whose quoted values may hold anything.
Tag read_tag(std::string_view page, std::size_t at);

// Just past the comment whose "<!--" ends at `at`, as the tokenizer ends
// it: "<!-->" and "<!--->" at once, else at "-->" or "--!>" (dashes before
// them belong to the comment), or at the page's end.
std::size_t comment_end(std::string_view page, std::size_t at);

// Where the text of a raw-text element `name` ends: at "</" and its name
// followed by a blank, "/" or ">", or the page's end.
std::size_t raw_text_end(std::string_view page, std::size_t from, std::string_view name);

// Where the text of a script that starts at `from` ends, as the tokenizer's
// script states read it: at "</script" and a blank, "/" or ">", but for
// one inside "<!--" after a "<script" of its own, which is read to the
// next "</script" or "-->"; or at the page's end.
// Example: "a<!--<script>x</script>y</script>" ends before the last
// "</script>".
std::size_t script_end(std::string_view page, std::size_t from);

}  // namespace update_bridge::html_tokens
