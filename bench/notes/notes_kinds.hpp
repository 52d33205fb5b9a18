#pragma once

// The kinds of notes bench/notes converts and shows: ordinary notes as
// large as the bounds let through, the kinds that once froze or held the
// window, and notes as authors write them (tests/update_bridge/notes).

#include <QChar>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "heavy_notes.hpp"
#include "notes_that_held.hpp"
#include "ordinary_notes.hpp"
#include "update_bridge/notes/page.hpp"
#include "update_bridge/notes/bounds.hpp"
#include "update_bridge/notes/page_work.hpp"

namespace notes_bench {

// The first of the kinds shaped to cost each stage the most within the
// bounds (tests/update_bridge/notes/heavy_notes.hpp), the first of the notes as
// authors write them, and how many kinds there are.
inline constexpr int kFirstHeavy = 51;
inline int first_ordinary() { return kFirstHeavy + int(update_test::heavy_notes().size()); }
inline int kinds() { return first_ordinary() + int(update_test::ordinary_notes().size()); }

inline std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

struct Notes {
  std::string name;
  std::string format;
  std::string text;
};

// The benchmarks' names of the kinds, in order.
inline const std::vector<std::string>& kind_ids() {
  static const std::vector<std::string> ids = [] {
    std::vector<std::string> all = {"one_paragraph",
                                    "paragraphs",
                                    "list_items",
                                    "long_table",
                                    "nested_lists",
                                    "plain_text",
                                    "wide_table",
                                    "long_text_in_a_table",
                                    "long_text",
                                    "declaration_then_tables",
                                    "apostrophe_then_tables",
                                    "padded_markdown_table",
                                    "style_over_nested_links",
                                    "nested_headings",
                                    "deeply_nested_lists",
                                    "floated_images",
                                    "alternating_directions",
                                    "flags",
                                    "combining_stack",
                                    "markdown_both_directions",
                                    "plain_paragraph_30k",
                                    "nested_cells_long_text",
                                    "nested_bold_cells_long_text",
                                    "nested_spans_long_text",
                                    "nested_divs_long_text",
                                    "nested_bold_long_text",
                                    "heaviest_text_within_bounds",
                                    "image_brackets_64k",
                                    "image_brackets_within_bounds",
                                    "several_scripts",
                                    "cjk",
                                    "emoji",
                                    "every_script_and_symbol",
                                    "every_script",
                                    "random_bytes",
                                    "scripts_in_styles",
                                    "font_changes",
                                    "every_bound_at_once",
                                    "emoji_long",
                                    "html_list_3000",
                                    "markdown_numbered_list_2500",
                                    "bidi_isolates_and_overrides",
                                    "tibetan_85k",
                                    "tabs_120k_in_pre",
                                    "thai_85k_without_spaces",
                                    "emoji_changelog_150k",
                                    "table_of_1000_changes",
                                    "plain_text_100k",
                                    "markdown_changelog_300k",
                                    "html_list_30000",
                                    "markdown_list_60000",
                                    "ordinary_3_languages",
                                    "ordinary_4_languages",
                                    "ordinary_5_languages",
                                    "ordinary_6_languages",
                                    "ordinary_8_languages",
                                    "ordinary_13_languages",
                                    "ordinary_16_languages",
                                    "ordinary_18_languages",
                                    "ordinary_multilingual_changelog",
                                    "ordinary_changelog_with_code",
                                    "ordinary_emoji",
                                    "ordinary_japanese_changelog",
                                    "ordinary_chinese_english",
                                    "ordinary_korean_english",
                                    "ordinary_hindi_changelog",
                                    "ordinary_arabic_changelog",
                                    "ordinary_long_history",
                                    "ordinary_markdown_changelog_57k",
                                    "ordinary_html_changelog_1200",
                                    "ordinary_code_host_changelog_147k",
                                    "ordinary_word_processor_notes_78k"};
    // The heavy kinds after the first 51.
    std::vector<std::string> heavy;
    for (const update_test::HeavyNotes& notes : update_test::heavy_notes()) heavy.push_back(notes.id);
    all.insert(all.begin() + kFirstHeavy, heavy.begin(), heavy.end());
    return all;
  }();
  return ids;
}

inline const std::string kHebrew = "\xd7\x90";
inline const std::string kFlag = "\xf0\x9f\x87\xba\xf0\x9f\x87\xb8";

// `tag` nested `times` deep, then text to a quarter of a megabyte.
inline std::string long_text_after(const std::string& tag, int times) {
  std::string html = repeated(tag, times);
  return html + std::string(250'000 - html.size(), 'x');
}

// A letter of each of `count` scripts in every style the page's template
// has: three headings, a paragraph, bold, italic and code.
inline std::string scripts_in_styles(int count) {
  std::string html;
  std::set<QChar::Script> seen;
  for (char32_t c = 0x370; c < 0x20000 && int(seen.size()) < count; ++c) {
    const QChar::Script script = QChar::script(c);
    if (script <= QChar::Script_Common || seen.contains(script) || QChar::category(c) != QChar::Letter_Other) continue;
    seen.insert(script);
    const std::string l = QString::fromUcs4(&c, 1).toStdString();
    html += "<h1>" + l + "</h1><h2>" + l + "</h2><h3>" + l + "</h3><p>" + l + " <b>" + l + "</b> <i>" + l +
            "</i> <code>" + l + "</code></p>";
  }
  return html;
}

inline const std::string kDevanagari = "\xe0\xa4\x95";

// As many table cells, blocks, runs of one script and direction, changes
// of font and tags as the bounds let through, all in one note, with text
// to the characters' bound: 800 cells and as many paragraphs, each a Latin
// letter and a Devanagari one (two runs, a change of font), a paragraph of
// words to the characters' bound or the page's bytes, every other one bold
// while tags are left, and Latin and Hebrew
// letters in turn until the runs run out.
inline std::string every_bound_at_once() {
  // The bounds of the round that set this kind, kept so that its notes stay
  // the same: 800 cells, 3,000 blocks, 8,000 tags, 256 KB.
  const struct {
    std::size_t table_cells = 800;
    std::size_t blocks = 3000;
    std::size_t characters = 256 * 1024;
  } document;
  const std::size_t tag_starts = 8000;
  const std::size_t page_bytes = 256 * 1024;
  // More runs and changes of font than the layout's weight lets through.
  const std::size_t runs = 6000;
  const std::size_t changes = 3000;
  const std::size_t cells = document.table_cells;
  std::string html = "<table>";
  for (std::size_t cell = 0; cell < cells; ++cell) {
    if (cell % 20 == 0) html += "<tr>";
    html += "<td>a" + kDevanagari + "</td>";
  }
  html += "</table>";
  const std::size_t blocks = document.blocks - cells - 40;
  const std::size_t paired = std::min(blocks, changes - std::min(changes, cells));
  const std::size_t runs_left = runs - std::min(runs, 2 * cells + blocks + paired + 16);
  const std::size_t characters = 3 * (cells + paired) + 2 * (blocks - paired) + runs_left;
  // The tags left after the cells' and the paragraphs', each pair a
  // change of format (a run of its own for the layout) in the words.
  std::size_t pairs = (tag_starts - 2 * cells - 2 * blocks - 100) / 2;
  std::string rest = "</p>";
  for (std::size_t i = 0; i < blocks; ++i) rest += i < paired ? "<p>a" + kDevanagari + "</p>" : "<p>a</p>";
  rest += "<p>" + repeated("a" + kHebrew, int(runs_left / 2 + 8)) + "</p>";
  // Words to the characters' bound, or as many as the page's bytes leave.
  const std::size_t bytes = page_bytes - rest.size() - 400;
  html += "<p>";
  for (std::size_t i = characters; i + 6 < document.characters - 400 && html.size() + 13 < bytes; i += 6) {
    const bool bold = pairs > 0 && (i - characters) % 12 == 0;
    html += bold ? "<b>words</b> " : "words ";
    pairs -= bold;
  }
  return html + rest;
}

inline Notes notes_of(int kind) {
  switch (kind) {
    case 0: return {"one paragraph", "markdown", "Joining a channel is **twice as fast**."};
    case 1: {
      std::string text = "## What's new\n\n";
      for (int i = 0; i < 995; ++i) text += "Fixed issue " + std::to_string(i) + ".\n\n";
      return {"paragraphs", "markdown", text};
    }
    case 2: {
      std::string text = "## Changes\n\n";
      for (int i = 0; i < 495; ++i) text += "- change " + std::to_string(i) + " **made**\n";
      return {"list items", "markdown", text};
    }
    case 3: {
      std::string inner = "<table>";
      for (int i = 0; i < 240; ++i) inner += "<tr><td>row " + std::to_string(i) + "</td><td>a</td><td>b</td></tr>";
      inner += "</table>";
      return {"a long table", "html", inner};
    }
    case 4: {
      std::string html;
      for (int i = 0; i < 11; ++i) html += "<ul><li>level " + std::to_string(i);
      html +=
          repeated("</li></ul>", 11) + "<blockquote>" + repeated("<p>quoted line of notes</p>", 600) + "</blockquote>";
      return {"nested lists", "html", html};
    }
    case 5: {
      std::string text;
      for (int i = 0; text.size() < 60 * 1024; ++i) text += "line " + std::to_string(i) + " of plain notes\n";
      return {"plain text", "plain-text", text};
    }
    case 6: {
      std::string row;
      for (int i = 0; i < 800; ++i) row += "<td>" + std::to_string(i) + "</td>";
      return {"a wide table", "html", "<table><tr>" + row + "</tr></table>"};
    }
    case 7: {
      std::string words;
      for (int i = 0; words.size() < 31'000; ++i) words += "word" + std::to_string(i) + " ";
      return {"long text in a table", "html", "<table><tr><td>" + words + "</td></tr></table>"};
    }
    case 8: {
      std::string words;
      for (int i = 0; words.size() < 31'000; ++i) words += "word" + std::to_string(i) + " ";
      return {"long text", "html", "<p>" + words + "</p>"};
    }
    case 9: return {"a declaration before 20 nested tables", "html", "<!x '>" + repeated("<table><tr><td>", 20)};
    case 10:
      return {"tables nested 660 deep, an apostrophe before them", "html",
              "<p x=a'>" + repeated("<table><tr><td>", 660) + "<p y='>"};
    case 11:
      return {"a table of 127 columns padded over 32,000 lines", "markdown",
              "|" + repeated("a|", 127) + "\n|" + repeated("-|", 127) + "\n" + repeated("x\n", 32000)};
    case 12: {
      std::string rules;
      for (int i = 0; i < 100; ++i) rules += "a { color: #12345" + std::to_string(i % 10) + "; }\n";
      return {"a style sheet of 100 rules over 1,995 nested links", "html",
              "<style>" + rules + "</style>" + repeated("<a href=\"https://a.example\">x", 1995)};
    }
    case 13: return {"1,998 nested headings", "html", repeated("<h1>x", 1998)};
    case 14: return {"999 nested lists", "html", repeated("<ul><li>x", 999)};
    case 15: return {"1,998 floated images", "html", repeated("<img src=\"x.png\" style=\"float: left\">", 1998)};
    case 16:
      return {"Latin and Hebrew alternating in one paragraph", "html",
              "<p>" + repeated("a" + kHebrew, 16'000) + "</p>"};
    case 17: return {"8,000 flags in one paragraph", "html", "<p>" + repeated(kFlag, 8000) + "</p>"};
    case 18: return {"a stack of 32,000 combining marks", "html", "<p>a" + repeated("\xcc\x81", 32'000) + "</p>"};
    case 19: {
      std::string text;
      while (text.size() < 60'000) text += "word " + kHebrew + kHebrew + " " + kFlag + " 12 ";
      return {"Markdown of both directions", "markdown", text};
    }
    case 20: {
      std::string text;
      while (text.size() < 60 * 1024) text += "a line of plain " + kHebrew + kHebrew + " notes\n";
      return {"30 KB of plain text in one paragraph", "plain-text", text};
    }
    case 21: return {"long text after 1,000 nested table cells", "html", long_text_after("<table><td>", 1000)};
    case 22: return {"long text after 666 nested bold table cells", "html", long_text_after("<table><td><b>", 666)};
    case 23: return {"long text after 2,000 nested spans", "html", long_text_after("<span>", 2000)};
    case 24: return {"long text after 2,000 nested divs", "html", long_text_after("<div>", 2000)};
    case 25: return {"long text after 1,999 nested bold elements", "html", long_text_after("<b>", 1999)};
    case 26: {
      // As much text as the page's bounds let through after 1,000 nested
      // bold elements, each byte weighing what the 1,000 open weigh.
      std::string html = repeated("<b>", 1000);
      const update_bridge::PageWork tags = update_bridge::page_work(html);
      const std::size_t per_byte = 3 * 1000 + 4;
      html += std::string((update_bridge::PageBounds{}.work - tags.work) / per_byte, 'x');
      return {"the heaviest text the bounds let through, after 1,000 nested bold elements", "html", html};
    }
    case 27: return {"\"![[]()\" over 64 KB", "markdown", repeated("![[]()", 10'900)};
    case 28: return {"\"![[]()\" as far as the bounds let it", "markdown", repeated("![[]()", 1'990)};
    case 29:
      return {"several scripts", "markdown",
              "## What's new \xd7\x9e\xd7\x94 \xd7\x97\xd7\x93\xd7\xa9\n\n- \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d: faster "
              "joins\n- \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7: **fewer** disconnects\n- Regions "
              "\xf0\x9f\x87\xba\xf0\x9f\x87\xb8 \xf0\x9f\x87\xa9\xf0\x9f\x87\xaa\n"};
    case 30:
      return {"CJK", "markdown",
              "## 新功能\n\n- 频道加入更快。\n- チャンネルが速く開きます。\n- 채널 목록이 빨라졌습니다.\n"};
    case 31:
      return {"emoji", "markdown",
              "\xf0\x9f\x8e\x89 **Faster joins** \xf0\x9f\x9a\x80\n\n- \xf0\x9f\x91\x8d fixes \xe2\x9c\x85\n"};
    case 32: {
      // A character of each block of 128 code points of symbols, and a
      // letter of each script, from U+00A0 on.
      std::string text;
      for (char32_t c = 0xA0; c < 0x20000; c += 61) {
        const QString one = QString::fromUcs4(&c, 1);
        if (one.at(0).isPrint()) text += one.toStdString() + " ";
      }
      return {"a character of every script and block of symbols", "markdown", text.substr(0, 60'000)};
    }
    case 33: return {"a letter of every script", "markdown", every_script()};
    case 34: return {"300 KB of random bytes from 0x80 to 0xFF", "markdown", random_high_bytes()};
    case 35: return {"30 scripts in seven styles each", "html", scripts_in_styles(30)};
    case 36:
      return {"Latin and Devanagari letters in turn, each Devanagari one a change of font", "html",
              "<p>" + repeated("a" + kDevanagari, 16'000) + "</p>"};
    case 37:
      return {"every bound at once: cells, blocks, runs, changes of font, characters", "html", every_bound_at_once()};
    case 38:
      return {"an emoji on every change, as long as a document may hold", "markdown", update_test::emoji_notes(38'000)};
    case 39: {
      std::string html = "<h2>Changes</h2><ul>";
      for (int i = 0; i < 3000; ++i)
        html += "<li>Fixed the friends list when friend " + std::to_string(i) + " joins</li>";
      return {"an HTML list of 3,000 items", "html", html + "</ul>"};
    }
    case 40: {
      std::string text = "## Changes\n\n";
      for (int i = 1; i <= 2500; ++i)
        text += std::to_string(i) + ". Fixed the roster when member " + std::to_string(i) + " leaves\n";
      return {"a Markdown numbered list of 2,500 items", "markdown", text};
    }
    case 41: {
      // Isolates (RLI ... PDI) and overrides (RLO ... PDF) around Latin
      // letters, a word each.
      std::string html = "<p>";
      for (int i = 0; i < 6000; ++i)
        html += i % 2 ? "\xe2\x81\xa7"
                        "abc\xe2\x81\xa9 "
                      : "\xe2\x80\xae"
                        "def\xe2\x80\xac ";
      return {"bidi isolates and overrides around Latin words", "html", html + "</p>"};
    }
    case 42: {
      // Syllables ending in a tsheg, a shad every ten: no blanks.
      const std::string syllables[] = {"\xe0\xbd\x96\xe0\xbd\xbc\xe0\xbd\x91", "\xe0\xbd\xa6\xe0\xbe\x90\xe0\xbd\x91",
                                       "\xe0\xbd\x80\xe0\xbd\xb2", "\xe0\xbd\xa1\xe0\xbd\xb2\xe0\xbd\x82"};
      std::string text;
      for (int i = 0; QString::fromStdString(text).size() < 85'000; ++i) {
        text += syllables[i % 4] + (i % 10 == 9 ? "\xe0\xbc\x8d" : "\xe0\xbc\x8b");
      }
      return {"85,000 Tibetan characters", "markdown", text};
    }
    case 43: return {"120,000 tabs in <pre>", "html", "<pre>" + std::string(120'000, '\t') + "x</pre>"};
    case 44: {
      const std::string phrase =
          "\xe0\xb8\x81\xe0\xb8\xb2\xe0\xb8\xa3\xe0\xb9\x80\xe0\xb8\x82\xe0\xb9\x89\xe0\xb8\xb2\xe0\xb8\xa3"
          "\xe0\xb9\x88\xe0\xb8\xa7\xe0\xb8\xa1\xe0\xb8\x8a\xe0\xb9\x88\xe0\xb8\xad\xe0\xb8\x87\xe0\xb9\x80"
          "\xe0\xb8\xa3\xe0\xb9\x87\xe0\xb8\xa7\xe0\xb8\x82\xe0\xb8\xb6\xe0\xb9\x89\xe0\xb8\x99";
      std::string text;
      while (QString::fromStdString(text).size() < 85'000) text += phrase;
      return {"85,000 Thai characters without blanks", "markdown", text};
    }
    case 45:
      return {"a Markdown changelog of 150 KB, an emoji on every entry", "markdown", update_test::emoji_changelog()};
    case 46: return {"a Markdown table of 1,000 changes", "markdown", update_test::table_of_changes()};
    case 47: return {"100 KB of plain text", "plain-text", update_test::plain_changes()};
    case 48: return {"a Markdown changelog of 300 KB", "markdown", update_test::markdown_changelog(300 * 1024)};
    // Lists far longer than the document may hold: Qt adds each item in
    // time that grows with its list.
    case 49: return {"an HTML list of 30,000 items", "html", "<ul>" + repeated("<li>x", 30'000)};
    case 50: return {"a Markdown list of 60,000 items", "markdown", repeated("- x\n", 60'000)};
    default: {
      if (kind < first_ordinary()) {
        const update_test::HeavyNotes notes = update_test::heavy_notes().at(std::size_t(kind - kFirstHeavy));
        return {notes.name, notes.format, notes.text};
      }
      const update_test::OrdinaryNotes notes = update_test::ordinary_notes().at(std::size_t(kind - first_ordinary()));
      return {notes.name, notes.format, notes.text};
    }
  }
}

}  // namespace notes_bench
