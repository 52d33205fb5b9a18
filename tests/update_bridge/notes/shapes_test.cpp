// Notes within every bound shaped to cost a stage of their conversion the
// most, and notes that were shown wrong, each converted as the update panel
// converts them in a process of its own (notes_shape_main.cpp), so that a
// conversion that ends its process, or never ends, fails its case alone:
// each is shown, its beginning formatted; what the page Qt is given holds
// is within the document's bounds (blocks, a line of preformatted text or a
// paragraph separator each, line breaks, tables), the page the Markdown becomes
// within the page's bytes, and what the document Qt built holds within
// the bounds of what its layout pays for (changes of direction as the bidi
// algorithm resolves them, clusters drawn from a colour font, changes of
// font), every block of it laid out; the notes end in an ellipsis where a
// bound cut them, and only there. The conversion has no budget of time
// here: what is kept is the counts' alone. What each costs, bench/notes
// measures.

#include <gtest/gtest.h>

#include <QProcess>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "heavy_notes.hpp"
#include "qt_app.hpp"
#include "update_bridge/notes/bounds.hpp"

namespace {

// What the child wrote, by name.
using Report = std::map<std::string, std::string>;

std::size_t number(const Report& report, const std::string& name) {
  const auto found = report.find(name);
  return found == report.end() ? 0 : std::stoul(found->second);
}

// Converts notes `index` in a child, waiting for it two minutes at most.
std::optional<Report> converted(int index) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QStringLiteral(NOTES_SHAPE_CHILD), {QString::number(index)});
  if (!child.waitForFinished(120'000)) {
    child.kill();
    child.waitForFinished();
    ADD_FAILURE() << "the conversion still ran after two minutes";
    return std::nullopt;
  }
  if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
    ADD_FAILURE() << "the conversion ended its process";
    return std::nullopt;
  }
  Report report;
  for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
    const qsizetype equals = line.indexOf('=');
    if (equals > 0) report[line.left(equals).toStdString()] = line.mid(equals + 1).toStdString();
  }
  return report;
}

struct Expected {
  const char* id;
  // What the notes' text starts with.
  const char* starts;
  bool cut;
  // What else shows they are formatted, or what else they show.
  std::function<void(const Report&)> check = [](const Report&) {};
  // Drawn from a colour font or a fallback font, which the machine may
  // lack: then neither the ending nor the beginning is checked.
  bool needs_fallback_fonts = false;
};

void list(const Report& r) { EXPECT_GT(number(r, "list_items"), 0u) << "list items"; }
void table(const Report& r) { EXPECT_EQ(number(r, "tables"), 1u) << "a table"; }
void links(const Report& r) { EXPECT_GT(number(r, "links"), 0u) << "links"; }
void anything(const Report&) {}
void no_table(const Report& r) { EXPECT_EQ(number(r, "tables"), 0u) << "a table"; }
void three_hundred_items(const Report& r) { EXPECT_EQ(number(r, "list_items"), 300u) << "list items"; }
// The machine's fonts were walked for a character none has once, not once
// for every time it is written.
void remembered(const Report& r) { EXPECT_LT(number(r, "charset_lookups"), 10'000u); }

TEST(NotesShapes, EachIsShownItsBeginningFormattedWithinTheBounds) {
  update_test::qt_app();
  const Expected expected[] = {
      {"reference_in_paragraphs", "a a a a", true, links},
      {"reference_in_cells", "a\\nb\\na\\na", true, table},
      {"reference_in_cells_short_delimiters", "a\\nb\\na\\na", true, table},
      {"reference_in_headings", "a a\\na a", true, links},
      {"reference_in_task_items", "a a\\na a", true, list},
      {"reference_in_emphasis", "a a a a", true, links},
      {"quoted_title_24k", "", true},
      {"quoted_title_256k", "", true},
      {"nested_items_then_blank_lines", "a", false, list},
      {"nested_items_then_lazy_lines", "a a a", false, list},
      {"unclosed_processing_instructions", "a <?a <?a <?", false},
      {"unclosed_declarations", "a <!A a <!A a", false},
      {"unclosed_cdata", "a <![CDATA[a <![CDATA[", false},
      {"table_delimiter_vertical_tabs", "|a|a|a|", false},
      {"table_delimiter_form_feeds", "|a|a|a|", false},
      {"pre_125000_lines", "x\\nx\\nx", true},
      {"code_block_125000_lines", "x\\nx\\nx", true},
      {"latin_hebrew_256k",
       "a\xd7\x90"
       "a\xd7\x90",
       true},
      {"line_breaks_23900", "a\\na\\na", true},
      {"flags_32000", "\xf0\x9f\x87\xba\xf0\x9f\x87\xb8", true},
      {"paragraphs_of_44_attributes", "x\\nx\\nx", false},
      {"bold_left_open_620", "x\\nx\\nx", true},
      {"long_definitions_20", "d0 d0\\nd1 d1", false, links},
      {"body_attributes", "x\\nx\\nx", true},
      {"html_attributes_in_markdown", "x", true},
      {"letter_and_skin_tone",
       "a\xf0\x9f\x8f\xbb"
       "a\xf0\x9f\x8f\xbb",
       true, anything, true},
      {"blank_and_skin_tone", "\xf0\x9f\x8f\xbb \xf0\x9f\x8f\xbb", true, anything, true},
      {"letter_joiner_rocket", "x\xe2\x80\x8d\xf0\x9f\x9a\x80x", true, anything, true},
      {"letter_and_arabic_digit",
       "a\xd9\xa3"
       "a\xd9\xa3",
       true},
      {"hebrew_letter_and_digit",
       "\xd7\x90"
       "1\xd7\x90"
       "1",
       true},
      {"letter_and_symbol",
       "a\xe2\xae\x80"
       "a\xe2\xae\x80",
       true, anything, true},
      // The tests' own font draws the check mark: no change of font.
      {"letter_and_check_mark",
       "a\xe2\x9c\x93"
       "a\xe2\x9c\x93",
       false},
      {"separators_in_markdown", "a\\na\\na", true},
      {"separators_in_html", "a\\na\\na", true},
      {"separators_in_pre", "a\\na\\na", true},
      {"separators_as_references", "a\\na\\na", true},
      {"character_no_font_has", "\xcd\xb8\xcd\xb8", false, remembered},
      {"tables_7700", "a\\n\\na\\n\\na", true},
      {"tables_in_list_items", "a\\n\\n\\na\\n\\n\\na", true, list},
      {"emphasis_runs_in_markdown", "ababab", true},
      {"code_runs", "abababab", true},
      {"rockets_in_table_rows", "\xf0\x9f\x9a\x80\\n\xf0\x9f\x9a\x80", true, table, true},
      {"plain_then_skin_tones", "xxxxxxxx", true, anything, true},
      // The counts keep it, and the layout's budget (none here) would cut
      // it at a row.
      {"table_64_columns",
       "a\xd7\x90"
       "b",
       false, table, true},
      // Its one row longer than any part: written as its cells' blocks.
      {"javanese_stacks_in_a_cell", "\xea\xa6\x84\xea\xa6\xb3", false, no_table},
      {"table_with_carriage_returns", "Resolved\\nIssue\\nArea\\nChange", false, table},
      {"changelog_with_carriage_returns", "Valtrice changelog\\n0.4.0\\nChat: Messages", false, list},
      {"unclosed_xmp", "Before\\na < b", false},
      {"unclosed_plaintext", "Before\\na < b", false},
      {"numbered_from_five_html", "5. five\\n6. six", false},
      {"numbered_from_five_markdown", "5. five\\n6. six", false},
      // Every item an item, however many leave their formatting open.
      {"strong_left_open_in_items", "Changes\\nChat: messages", false, three_hundred_items},
      {"links_left_open_in_items", "Changes\\nChat: messages", false, three_hundred_items},
  };
  std::vector<update_test::HeavyNotes> all = update_test::heavy_notes();
  for (update_test::HeavyNotes& notes : update_test::misshown_notes()) all.push_back(std::move(notes));
  ASSERT_EQ(all.size(), std::size(expected));
  for (int index = 0; index < int(all.size()); ++index) {
    const Expected& e = expected[index];
    SCOPED_TRACE(all[std::size_t(index)].name);
    ASSERT_EQ(std::string(e.id), all[std::size_t(index)].id);
    const std::optional<Report> report = converted(index);
    if (!report) continue;
    const Report& r = *report;
    const update_bridge::DocumentBounds document;
    const update_bridge::FontBounds fonts;
    EXPECT_EQ(number(r, "refused"), 0u) << "the sanitizer refused the page: shown as its source";
    EXPECT_LE(number(r, "page_bytes"), 512u * 1024) << "the page the notes became";
    EXPECT_LE(number(r, "page_blocks"), document.blocks) << "blocks, lines of preformatted text, separators";
    EXPECT_LE(number(r, "line_breaks"), document.line_breaks);
    EXPECT_LE(number(r, "page_tables"), document.tables);
    EXPECT_LE(number(r, "direction_changes"), document.direction_changes);
    EXPECT_LE(number(r, "colour_clusters"), fonts.colour_clusters);
    // A stretch in a font of its own begins and ends a change.
    EXPECT_LE(number(r, "font_changes"), 2 * fonts.changes + number(r, "blocks"));
    EXPECT_EQ(number(r, "hidden_blocks"), 0u) << "blocks never laid out";
    if (e.needs_fallback_fonts && number(r, "fallback_fonts") == 0) continue;
    EXPECT_EQ(number(r, "cut"), e.cut ? 1u : 0u) << "ending " << r.at("end");
    EXPECT_TRUE(r.at("start").starts_with(e.starts)) << "starting " << r.at("start");
    EXPECT_EQ(r.at("end").find("</body></html>"), std::string::npos);
    for (const char* source : {"[a]", "**", "<p", "<b", "<ol"}) {
      EXPECT_EQ(r.at("start").find(source), std::string::npos) << "shown as its source: " << source;
    }
    e.check(r);
  }
}

}  // namespace
