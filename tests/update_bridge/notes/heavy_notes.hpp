#pragma once

// Notes within every bound that an attacker shapes to cost each stage of
// their conversion the most: the Markdown's expansion of a long reference
// at every use, its containers walked at every line, inline HTML left
// open, a table's delimiter row of odd blanks, lines Qt builds a block for,
// text changing direction at every letter, colour glyphs, line breaks,
// what the page's parser builds, and what Qt's layout spends on shapes no
// count foresaw before; and notes written with other line ends.
// The tests check what each shows; bench/notes measures the heaviest.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace update_test {

struct HeavyNotes {
  // As a benchmark names it.
  const char* id;
  const char* name;
  const char* format;
  std::string text;
};

inline std::string times(std::string_view piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// `piece` repeated after `head` to `bytes` in all.
inline std::string filled(std::string head, std::string_view piece, std::size_t bytes) {
  head.reserve(bytes);
  while (head.size() + piece.size() <= bytes) head += piece;
  return head;
}

// A reference definition of a long address, then `use` repeated to `bytes`:
// the HTML writes the address again at every use.
inline std::string long_reference_used(std::string_view use, std::string_view head = "",
                                       std::size_t bytes = 254 * 1024) {
  return filled("[a]: http://x/" + std::string(110'000, 'y') + "\n\n" + std::string(head), use, bytes);
}

// An image reference whose title is of double quotes, each written as
// "&quot;", used to `bytes`.
inline std::string quoted_title_used(std::size_t title = 12'000, std::size_t bytes = 24 * 1024) {
  return filled("[a]: x '" + std::string(title, '"') + "'\n\n", "![a]\n", bytes);
}

// `depth` list items nested in one line, then `line` repeated to `bytes`:
// every line continues all the items.
inline std::string nested_items_then(std::size_t depth, std::string_view line, std::size_t bytes) {
  return filled(times("- ", depth) + "a\n", line, bytes);
}

// A table whose delimiter row separates its cells by `blank` (a vertical
// tab, a form feed), then one-word rows padded to its 127 columns.
inline std::string table_with_blank_in_delimiter(char blank, std::size_t bytes = 16 * 1024) {
  const std::string delimiter = "-" + std::string(1, blank) + "|";
  return filled("|" + times("a|", 127) + "\n|" + times(delimiter, 127) + "\n", "x\n", bytes);
}

// The notes of one kind each, at the most the bounds let through.
inline std::vector<HeavyNotes> costly_to_lay_out();

// A table of 64 narrow columns and as many rows, the cells the page may
// hold: each cell a Latin letter, a Hebrew one and a Latin one (two
// changes of direction), every 4th a symbol only a fallback font has (a
// change of font), every 7th a rocket from the colour font; every count
// within its bound, three times for each as Qt lays the cells out.
inline std::string table_of_64_columns() {
  const std::string alef = "\xd7\x90";
  const std::string symbol = "\xe2\xae\x80";
  const std::string rocket = "\xf0\x9f\x9a\x80";
  std::string html = "<table>";
  for (int row = 0, cell = 0; row < 64; ++row) {
    html += "<tr>";
    for (int column = 0; column < 64; ++column, ++cell) {
      html += "<td>a" + alef + "b" + (cell % 4 == 0 ? symbol : "") + (cell % 7 == 0 ? rocket : "") + "</td>";
    }
    html += "</tr>";
  }
  return html + "</table>";
}

// A page laid out in a table's one cell, as much as the notes hold:
// paragraphs of Javanese letters, each under a stack of one to thirty of
// its vowel signs and marks, which Qt shapes at some ten times the cost of
// Latin text, and no count sees.
inline std::string javanese_stacks_in_a_cell() {
  const auto utf8 = [](char32_t c) {
    return std::string{char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
  };
  std::string html = "<table><tr><td><p>";
  for (std::size_t i = 0, units = 0; html.size() < 250 * 1024; ++i) {
    html += utf8(0xA984 + (i * 7) % 47);
    const std::size_t marks = 1 + (i * 13) % 30;
    for (std::size_t j = 0; j < marks; ++j) html += utf8(0xA9B3 + ((i + j) * 5) % 14);
    units += 1 + marks;
    if (units > 1900) {
      html += "</p><p>";
      units = 0;
    }
  }
  return html + "</p></td></tr></table>";
}

inline std::vector<HeavyNotes> heavy_notes() {
  const std::string hebrew = "\xd7\x90";
  const std::string flag = "\xf0\x9f\x87\xba\xf0\x9f\x87\xb8";
  std::vector<HeavyNotes> all = {
      {"reference_in_paragraphs", "a long reference used six times in each of thousands of paragraphs", "markdown",
       long_reference_used("[a] [a] [a] [a] [a] [a]\n\n")},
      {"reference_in_cells", "a long reference used in table cells", "markdown",
       long_reference_used("| [a] | [a] |\n", "| a | b |\n|---|---|\n")},
      {"reference_in_cells_short_delimiters",
       "a long reference used in the cells of a table whose delimiter row is short (md4c reads the note first "
       "to find where such a row starts a table)",
       "markdown", long_reference_used("| [a] | [a] |\n", "| a | b |\n|-|-|\n")},
      {"reference_in_headings", "a long reference used in headings", "markdown", long_reference_used("# [a] [a]\n")},
      {"reference_in_task_items", "a long reference used in task items", "markdown",
       long_reference_used("- [ ] [a] [a]\n")},
      {"reference_in_emphasis", "a long reference used in emphasis", "markdown", long_reference_used("*[a]* **[a]** ")},
      {"quoted_title_24k", "an image title of double quotes used over 24 KB", "markdown", quoted_title_used()},
      {"quoted_title_256k", "an image title of double quotes used over 256 KB", "markdown",
       quoted_title_used(128 * 1024, 256 * 1024)},
      {"nested_items_then_blank_lines", "lists nested in one line, then blank lines", "markdown",
       nested_items_then(40'000, "\n", 230 * 1024)},
      {"nested_items_then_lazy_lines", "lists nested in one line, then lazy lines", "markdown",
       nested_items_then(20'000, "a\n", 68 * 1024)},
      {"unclosed_processing_instructions", "\"a <?\" repeated", "markdown", filled("", "a <?", 256 * 1024)},
      {"unclosed_declarations", "\"a <!A \" repeated", "markdown", filled("", "a <!A ", 256 * 1024)},
      {"unclosed_cdata", "\"a <![CDATA[\" repeated", "markdown", filled("", "a <![CDATA[", 256 * 1024)},
      {"table_delimiter_vertical_tabs", "a table whose delimiter row holds vertical tabs", "markdown",
       table_with_blank_in_delimiter('\v')},
      {"table_delimiter_form_feeds", "a table whose delimiter row holds form feeds", "markdown",
       table_with_blank_in_delimiter('\f')},
      {"pre_125000_lines", "a <pre> of 125,000 lines", "html", filled("<pre>", "x\n", 250'000) + "</pre>"},
      {"code_block_125000_lines", "a code block of 125,000 lines", "markdown",
       filled("```\n", "x\n", 250'000) + "```\n"},
      {"latin_hebrew_256k", "256 KB of Latin and Hebrew in turn", "html",
       filled("<p>", "a" + hebrew, 256 * 1024 - 4) + "</p>"},
      {"line_breaks_23900", "23,900 line breaks", "html", "<p>" + times("a<br>", 23'900) + "</p>"},
      {"flags_32000", "a paragraph of 32,000 flags", "html", filled("<p>", flag, 256 * 1024 - 4) + "</p>"},
      {"paragraphs_of_44_attributes", "1,000 paragraphs of 44 attributes", "html",
       [] {
         std::string tag = "<p";
         for (int i = 0; i < 44; ++i) tag += " a" + std::to_string(i);
         return times(tag + ">x</p>", 1000);
       }()},
      {"bold_left_open_620", "620 paragraphs each leaving a bold element open", "html",
       [] {
         std::string html;
         for (int i = 0; i < 620; ++i) html += "<p><b id=" + std::to_string(i) + ">x</p>";
         return html;
       }()},
      {"long_definitions_20", "20 long definitions, each used", "markdown",
       [] {
         std::string text;
         for (int i = 0; i < 20; ++i)
           text += "[d" + std::to_string(i) + "]: http://x/" + std::string(12'000, 'y') + "\n";
         for (int i = 0; i < 20; ++i) text += "\n[d" + std::to_string(i) + "] [d" + std::to_string(i) + "]\n";
         return text;
       }()},
  };
  for (HeavyNotes& notes : costly_to_lay_out()) all.push_back(std::move(notes));
  return all;
}

// `tag` repeated to `bytes`, each time with 40 attributes of new names,
// before a paragraph: the element takes every one it lacks.
inline std::string root_tags_with_attributes(std::string_view tag, std::string_view after, std::size_t bytes) {
  std::string out;
  for (std::size_t name = 0; out.size() + 800 < bytes;) {
    out += "<" + std::string(tag);
    for (int i = 0; i < 40; ++i) out += " a" + std::to_string(name++);
    out += ">" + std::string(after);
  }
  return out;
}

// Notes within the bounds of every stage before the layout whose layout
// (or parse) cost what nothing counted: <html> and <body> tags repeated
// with attributes; a colour glyph after a letter or a blank, or after a
// joiner that joins nothing; digits among letters, each a run of a
// direction of its own; a symbol the notes' fonts lack after every
// letter; paragraph separators (U+2029), each a block, however written;
// a character no font has; thousands of small tables, each a frame;
// formatting elements in turn with plain text, each a run of its own;
// colour glyphs in a table, whose cells Qt lays out three times; and cheap
// paragraphs, then costly ones, which what the cheap cost cannot foretell.
inline std::vector<HeavyNotes> costly_to_lay_out() {
  const std::string skin_tone = "\xf0\x9f\x8f\xbb";
  const std::string rocket = "\xf0\x9f\x9a\x80";
  const std::string separator = "\xe2\x80\xa9";
  const std::size_t bytes = 256 * 1024 - 8;
  return {
      {"body_attributes", "<body> repeated with 40 new attributes each, over 256 KB", "html",
       root_tags_with_attributes("body", "<p>x</p>", 256 * 1024)},
      {"html_attributes_in_markdown", "<html> repeated with 40 new attributes each, HTML blocks in Markdown",
       "markdown", root_tags_with_attributes("html", "\n\nx\n\n", 256 * 1024)},
      {"letter_and_skin_tone", "a letter and a skin tone, repeated", "html",
       filled("<p>", "a" + skin_tone, bytes) + "</p>"},
      {"blank_and_skin_tone", "a blank and a skin tone, repeated", "html",
       filled("<p>", " " + skin_tone, bytes) + "</p>"},
      {"letter_joiner_rocket", "a letter, a joiner and a rocket, repeated", "html",
       filled("<p>", "x\xe2\x80\x8d" + rocket, bytes) + "</p>"},
      {"letter_and_arabic_digit", "a letter and an Arabic-Indic digit, repeated", "html",
       filled("<p>", "a\xd9\xa3", bytes) + "</p>"},
      {"hebrew_letter_and_digit", "a Hebrew letter and a digit, repeated", "html",
       filled("<p>",
              "\xd7\x90"
              "1",
              bytes) +
           "</p>"},
      {"letter_and_symbol", "a letter and a symbol only a fallback font has, repeated", "html",
       filled("<p>", "a\xe2\xae\x80", bytes) + "</p>"},
      {"letter_and_check_mark", "a letter and a check mark, repeated", "html",
       filled("<p>", "a\xe2\x9c\x93", bytes) + "</p>"},
      {"separators_in_markdown", "a letter and a paragraph separator, repeated, in Markdown", "markdown",
       filled("", "a" + separator, bytes)},
      {"separators_in_html", "a letter and a paragraph separator, repeated, in a paragraph", "html",
       filled("<p>", "a" + separator, bytes) + "</p>"},
      {"separators_in_pre", "a letter and a paragraph separator, repeated, in <pre>", "html",
       filled("<pre>", "a" + separator, bytes) + "</pre>"},
      {"separators_as_references", "a letter and \"&#x2029;\", repeated", "html",
       filled("<p>", "a&#x2029;", bytes) + "</p>"},
      {"character_no_font_has", "a character no font has, repeated", "html", filled("<p>", "\xcd\xb8", bytes) + "</p>"},
      {"tables_7700", "7,700 tables of one cell", "html", times("<table><tr><td>a</td></tr></table>", 7'700)},
      {"tables_in_list_items", "a list whose items each hold a table of one cell", "html",
       filled("<ul>", "<li><table><tr><td>a</td></tr></table></li>", bytes) + "</ul>"},
      {"emphasis_runs_in_markdown", "\"**a**b\" repeated", "markdown", filled("", "**a**b", bytes)},
      {"code_runs", "a letter and a letter in code, repeated", "html",
       filled("<p>", "a<code>b</code>", bytes) + "</p>"},
      {"rockets_in_table_rows", "a table of 999 rows of two rockets", "html",
       "<table>" + times("<tr><td>" + rocket + "</td><td>" + rocket + "</td></tr>", 999) + "</table><p>x</p>"},
      {"plain_then_skin_tones", "150 KB of plain paragraphs, then a letter and a skin tone repeated", "html",
       filled(filled("", "<p>" + std::string(100, 'x') + "</p>", 150 * 1024) + "<p>", "a" + skin_tone, bytes) + "</p>"},
      {"table_64_columns",
       "a table of 64 narrow columns, 4,096 cells of changes of direction, a change of font every 4th and a rocket "
       "every 7th",
       "html", table_of_64_columns()},
      {"javanese_stacks_in_a_cell", "a page in a table's one cell, of Javanese letters under stacks of marks", "html",
       javanese_stacks_in_a_cell()},
  };
}

// Notes that were shown wrong: lines ended by carriage returns, an element
// left open that reads all after it as text, numbered lists that start at
// another number.
inline std::vector<HeavyNotes> misshown_notes();

// `text` with its line feeds written as `end` ("\r", "\r\n").
inline std::string with_line_ends(std::string_view text, std::string_view end) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) {
    if (c == '\n') {
      out += end;
    } else {
      out += c;
    }
  }
  return out;
}

// A changelog of 300 items, each leaving `open` open before its change.
inline std::string left_open_in_items(const std::string& open) {
  std::string html = "<h2>Changes</h2>\n<ul>\n";
  for (int i = 0; i < 300; ++i) {
    html += "<li>" + open + "Chat</strong>: messages sent while reconnecting are no longer lost (#" +
            std::to_string(2000 + i) + ")</li>\n";
  }
  return html + "</ul>\n<p>Thanks to everyone who reported these.</p>\n";
}

inline std::vector<HeavyNotes> misshown_notes() {
  std::string changelog = "# Valtrice changelog\n\n";
  for (int version = 400; changelog.size() < 180'000; --version) {
    changelog += "## 0." + std::to_string(version / 100) + "." + std::to_string(version % 100) + "\n\n";
    for (int i = 0; i < 12; ++i) {
      changelog += "- **Chat**: Messages sent while reconnecting are no longer lost ([#" + std::to_string(version) +
                   "](https://example.com/issues/" + std::to_string(version) + "), [more](https://example.com))\n";
    }
    changelog += "\n";
  }
  std::string table = "## Resolved\n\n| Issue | Area | Change | Status |\n|---|---|---|---|\n";
  while (table.size() < 1'400) table += "| #5000 | Roster | Keeps its selection | fixed |\n";
  return {
      {"table_with_carriage_returns", "a table of 1.4 KB, its lines ended by carriage returns", "markdown",
       with_line_ends(table, "\r")},
      {"changelog_with_carriage_returns", "a changelog of 180 KB, its lines ended by carriage returns", "markdown",
       with_line_ends(changelog, "\r")},
      {"unclosed_xmp", "an <xmp> left open", "html", "<p>Before</p><xmp>a < b"},
      {"unclosed_plaintext", "a <plaintext> left open", "html", "<p>Before</p><plaintext>a < b"},
      {"numbered_from_five_html", "an HTML numbered list from 5", "html",
       "<ol start=\"5\"><li>five</li><li>six</li></ol>"},
      {"numbered_from_five_markdown", "a Markdown numbered list from 5", "markdown", "5. five\n6. six\n"},
      {"strong_left_open_in_items", "a changelog of 300 items, each leaving <strong> open", "html",
       left_open_in_items("<strong>")},
      {"links_left_open_in_items", "a changelog of 300 items, each leaving a link open", "html",
       left_open_in_items("<a href=\"https://example.com/issues/1\">")},
  };
}

}  // namespace update_test
