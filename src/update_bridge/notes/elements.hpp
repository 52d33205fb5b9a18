#pragma once

#include <gumbo.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the notes' sanitizer (sanitize.cpp) makes of each element of the
// HTML parser's tree, and what it reads of their attributes.
namespace update_bridge::elements {

enum class Kind {
  Drop,    // the element and everything in it
  Unwrap,  // the element's text, without the tag
  Keep,    // written out, under the name in `out`
  Empty,   // written out, holds nothing (<br>, <hr>)
};

struct Rule {
  std::string_view tag;
  Kind kind;
  std::string_view out = {};
};

// What becomes of `node`, an element: anything not listed is unwrapped.
Rule rule_for(const GumboNode& node);

// Whether `text` starts with `prefix` (lower case), ASCII case ignored.
bool iequals_prefix(std::string_view text, std::string_view prefix);

// The value of the attribute `name` of `node`, empty when it has none.
std::string_view attribute(const GumboNode& node, const char* name);
bool has_attribute(const GumboNode& node, const char* name);

// The address of a link the notes may keep: web and mail addresses only.
std::string_view link_address(const GumboNode& node);

// A cell's alignment the notes may keep, as the Markdown renderer writes
// a table's delimiter row ("|:--|:-:|--:|"): left, center or right.
std::string_view cell_alignment(const GumboNode& cell);

// An item's number as an attribute of its list ("start") or of the item
// ("value") gives it, read as HTML reads an integer: blanks, a sign, then
// digits, whatever follows them; none when it has none, or one past a
// billion either way. Example: " -3rd" → -3.
std::optional<long long> number_attribute(const GumboNode& node, const char* name);

// How a numbered list numbers its items. Qt numbers a list from 1 in
// decimal with a full stop; any other list writes its own numbers, as
// text before each item's: one that starts at another number, whose items
// set theirs ("value"), that counts down ("reversed", from its items'
// count), that numbers in letters or Roman numerals ("type" a, A, i or I),
// or whose numbers end in a parenthesis (as Markdown's "1)" does, which
// its HTML marks with the class "parenthesized").
struct Numbering {
  bool own = false;
  long long start = 1;
  // 1, or -1 for a list that counts down.
  int step = 1;
  // '1', 'a', 'A', 'i' or 'I'.
  char style = '1';
  char suffix = '.';
};
Numbering numbering_of(const GumboNode& list);

// Whether `name` (as written) is formatting: what the HTML parser builds
// again when it is left open, between a list and its items among other
// places, and what the writer writes once however deeply it is nested.
bool formatting(std::string_view name);

// `number` as `numbering` writes it, its suffix and a blank after it;
// letters and Roman numerals only where they can write it (letters from 1,
// Roman numerals from 1 to 3,999), else in digits, as browsers do.
// Example: (4, Roman lower case) → "iv. "; (28, letters) → "ab. ".
std::string item_label(long long number, const Numbering& numbering);

// What a table holds, read from its parse before it is written: its rows,
// its widest row's cells, the characters of its text (UTF-16 units, as Qt
// holds them) and of its row with the most, and, for each column, the most
// characters a cell of it holds, counted to kWidestCell.
struct TableShape {
  std::size_t rows = 0;
  std::size_t columns = 0;
  std::size_t characters = 0;
  std::size_t row_characters = 0;
  std::vector<std::size_t> widest;
};
inline constexpr std::size_t kWidestCell = 60;
TableShape table_shape(const GumboNode& table);

// Each column's share of a table's width, in whole percents that add up
// to 100 (each at least 1), as what it needs (its widest text and its
// padding, 2 characters, a column of no text as one of 3) is to the
// others'. A table wider than the notes' line (kLineCharacters) keeps
// what its short columns need (kShortColumn, an issue's number, a
// status), while that leaves the long ones half the line at least: they
// share the rest, so that no number or word of a short column is broken.
// Example: {5, 15} → {29, 71}.
inline constexpr double kLineCharacters = 90;
inline constexpr double kShortColumn = 16;
std::vector<int> column_shares(const std::vector<std::size_t>& widest);

// The task box a list item starts with, as the Markdown renderer writes
// it: its first child other than blanks is a checkbox.
const GumboNode* task_box(const GumboNode& item);

}  // namespace update_bridge::elements
