// Converts one of the notes of heavy_notes.hpp as the update panel does and
// writes what came of it, one "name=value" a line, for the test that runs
// it (shapes_test.cpp): a conversion that ends the process
// or never ends is seen there, not here.
//
//   notes_shape_child <index>   (heavy_notes(), then misshown_notes())
//
// The conversion runs with the fonts a desktop falls back on beside the
// tests' own (Debian's Noto fonts: emoji drawn from colour pictures) and
// with no budget of time, so that what it keeps is what the counts keep.
// What it writes: the bytes of the page's body; what the page the
// sanitizer writes for Qt holds (blocks, lines of preformatted text,
// paragraph separators, line breaks, tables; "refused" when there is none); what
// the document Qt built and laid out holds, read by walks of its own
// (changes of direction, as ICU's bidi algorithm resolves each block's
// runs; grapheme clusters drawn from a colour font; changes of font within
// a block); how often the conversion asked fontconfig whether a font has
// a character; and what the document shows (cut, blocks, list items,
// tables, links, its text's beginning and end).

#include <unicode/utf8.h>

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextOption>
#include <QTextTable>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document_walk.hpp"
#include "font_calls.hpp"
#include "heavy_notes.hpp"
#include "machine_load.hpp"
#include "update_bridge/notes/page.hpp"
#include "update_bridge/notes/document.hpp"

namespace {

// What the sanitized page holds that Qt builds a block or a line for,
// counted from its HTML: block elements, each line of <pre> and each
// paragraph separator in the text between tags.
struct PageCounts {
  std::size_t blocks = 0;
  std::size_t pre_lines = 0;
  std::size_t separators = 0;
  std::size_t line_breaks = 0;
  std::size_t tables = 0;
};

PageCounts counts_of(std::string_view html) {
  static const char* const kBlocks[] = {"<p>",          "<p ",  "<li>", "<li ", "<div>", "<pre>",
                                        "<blockquote>", "<td",  "<th",  "<dt>", "<dd>",  "<h1>",
                                        "<h2>",         "<h3>", "<h4>", "<h5>", "<h6>",  "<hr>"};
  PageCounts counts;
  bool pre = false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(html.data());
  const auto length = static_cast<std::int32_t>(html.size());
  for (std::int32_t at = 0; at < length;) {
    if (html[std::size_t(at)] == '<') {
      const std::size_t end = html.find('>', std::size_t(at));
      const std::string_view tag = html.substr(std::size_t(at), end - std::size_t(at) + 1);
      if (tag.starts_with("<pre")) pre = true;
      if (tag == "</pre>") pre = false;
      if (tag == "<br>") ++counts.line_breaks;
      counts.tables += tag.starts_with("<table");
      for (const char* block : kBlocks) counts.blocks += tag.starts_with(block) && !tag.starts_with("<thead");
      at = std::int32_t(end + 1);
      // The line break after <pre> is the writer's own, which Qt drops.
      if (tag.starts_with("<pre") && html.substr(end + 1, 1) == "\n") ++at;
      continue;
    }
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    counts.pre_lines += c == '\n' && pre;
    counts.separators += c == 0x2029;
  }
  return counts;
}

// What the document holds that Qt's layout pays for.
struct DocumentCounts {
  std::size_t direction_changes = 0;
  std::size_t colour_clusters = 0;
  std::size_t font_changes = 0;
  std::size_t hidden_blocks = 0;
};

DocumentCounts counts_of(const QTextDocument& document) {
  DocumentCounts counts;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    counts.direction_changes += update_test::direction_changes(block.text());
    counts.colour_clusters += update_test::colour_clusters(block);
    counts.hidden_blocks += !block.isVisible();
    QString family;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QString drawn = it.fragment().charFormat().font().families().value(0);
      counts.font_changes += !family.isEmpty() && drawn != family;
      family = drawn;
    }
  }
  return counts;
}

std::string escaped(const QString& text) {
  std::string out;
  for (const char c : text.toStdString()) {
    if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication application(argc, argv);
  if (argc != 2) return 2;
  std::printf("fallback_fonts=%d\n", int(update_test::with_fallback_fonts()));
  std::vector<update_test::HeavyNotes> all = update_test::heavy_notes();
  for (update_test::HeavyNotes& notes : update_test::misshown_notes()) all.push_back(std::move(notes));
  const update_test::HeavyNotes& notes = all.at(std::size_t(std::atoi(argv[1])));

  const std::string page = update_bridge::release_notes_page(notes.text, notes.format);
  const std::string empty = update_bridge::release_notes_page("", "html");
  std::printf("page_bytes=%zu\n", page.size() - empty.size());
  if (const auto sanitized = update_bridge::sanitized_release_notes_page(page)) {
    const PageCounts counts = counts_of(sanitized->html);
    std::printf("page_blocks=%zu\npre_lines=%zu\nseparators=%zu\nline_breaks=%zu\npage_tables=%zu\n",
                counts.blocks + counts.pre_lines + counts.separators, counts.pre_lines, counts.separators,
                counts.line_breaks, counts.tables);
  } else {
    std::printf("refused=1\n");
  }

  // As the panel's view lays notes out, with no budget of time.
  QTextFrameFormat frame;
  frame.setMargin(20);
  QTextOption wrapping;
  wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  std::unique_ptr<QTextDocument> shown;
  std::size_t lookups = 0;
  {
    const update_test::FontCalls calls;
    shown = update_bridge::release_notes_document(notes.text, notes.format,
                                                  {QFont(), 680, frame, wrapping, update_bridge::kUnboundedLayout});
    lookups = calls.charset_lookups;
  }
  const DocumentCounts counts = counts_of(*shown);
  std::printf("direction_changes=%zu\ncolour_clusters=%zu\nfont_changes=%zu\nhidden_blocks=%zu\ncharset_lookups=%zu\n",
              counts.direction_changes, counts.colour_clusters, counts.font_changes, counts.hidden_blocks, lookups);
  // A table starts and ends with an empty block around it.
  const QString text = shown->toPlainText().trimmed();
  int items = 0;
  int links = 0;
  for (QTextBlock block = shown->begin(); block.isValid(); block = block.next()) {
    items += block.textList() != nullptr;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) links += it.fragment().charFormat().isAnchor();
  }
  const int tables = update_test::tables_as_shown(*shown);
  std::printf("cut=%d\nblocks=%d\nlist_items=%d\ntables=%d\nlinks=%d\n", int(text.endsWith(u'\u2026')),
              shown->blockCount(), items, tables, links);
  std::printf("start=%s\nend=%s\n", escaped(text.left(80)).c_str(), escaped(text.right(40)).c_str());
  std::fflush(stdout);
  return 0;
}
