// Converts one of the notes of heavy_notes.hpp as the update panel does and
// writes what came of it, one "name=value" a line, for the test that runs
// it (release_notes_shapes_test.cpp): a conversion that ends the process
// or never ends is seen there, not here.
//
//   notes_shape_child <index>   (heavy_notes(), then misshown_notes())
//
// What it writes: the bytes of the page's body; what the page the
// sanitizer writes for Qt holds (lines of preformatted text, line breaks,
// changes of direction in a block, colour glyphs, "refused" when there is
// none); and what the document shows (cut, blocks, list items, tables,
// links, its text's beginning and end).

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextOption>
#include <QTextTable>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "heavy_notes.hpp"
#include "update_bridge/release_notes.hpp"
#include "update_bridge/release_notes_import.hpp"

namespace {

// What the sanitized page holds that Qt builds and lays out, counted from
// its HTML: its text between tags, line by line in <pre>.
struct PageCounts {
  std::size_t pre_lines = 0;
  std::size_t line_breaks = 0;
  std::size_t direction_changes = 0;
  std::size_t colour_glyphs = 0;
};

PageCounts counts_of(std::string_view html) {
  PageCounts counts;
  bool pre = false;
  int side = 0;
  UChar32 before = 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(html.data());
  const auto length = static_cast<std::int32_t>(html.size());
  for (std::int32_t at = 0; at < length;) {
    if (html[std::size_t(at)] == '<') {
      const std::size_t end = html.find('>', std::size_t(at));
      const std::string_view tag = html.substr(std::size_t(at), end - std::size_t(at) + 1);
      if (tag.starts_with("<pre")) pre = true;
      if (tag == "</pre>") pre = false;
      if (tag == "<br>") ++counts.line_breaks;
      // A block's start or end.
      if (!tag.starts_with("<br") && !tag.starts_with("<b>") && !tag.starts_with("</b>") && !tag.starts_with("<a") &&
          !tag.starts_with("</a")) {
        side = 0;
      }
      at = std::int32_t(end + 1);
      continue;
    }
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    if (c == '\n' && pre) {
      ++counts.pre_lines;
      side = 0;
    }
    const UCharDirection direction = u_charDirection(c);
    const int now = direction == U_LEFT_TO_RIGHT                                          ? 1
                    : direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC ? -1
                                                                                          : 0;
    if (now != 0) {
      if (side != 0 && now != side) ++counts.direction_changes;
      side = now;
    }
    if (c >= 0x80 && (u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION)) && before != 0x200D &&
        !u_hasBinaryProperty(c, UCHAR_EMOJI_MODIFIER)) {
      ++counts.colour_glyphs;
    }
    before = c;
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
  std::vector<update_test::HeavyNotes> all = update_test::heavy_notes();
  for (update_test::HeavyNotes& notes : update_test::misshown_notes()) all.push_back(std::move(notes));
  const update_test::HeavyNotes& notes = all.at(std::size_t(std::atoi(argv[1])));

  const std::string page = update_bridge::release_notes_page(notes.text, notes.format);
  const std::string empty = update_bridge::release_notes_page("", "html");
  std::printf("page_bytes=%zu\n", page.size() - empty.size());
  if (const auto sanitized = update_bridge::sanitized_release_notes_page(page)) {
    const PageCounts counts = counts_of(sanitized->html);
    std::printf("pre_lines=%zu\nline_breaks=%zu\ndirection_changes=%zu\ncolour_glyphs=%zu\n", counts.pre_lines,
                counts.line_breaks, counts.direction_changes, counts.colour_glyphs);
  } else {
    std::printf("refused=1\n");
  }

  // As the panel's view lays notes out.
  QTextFrameFormat frame;
  frame.setMargin(20);
  QTextOption wrapping;
  wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  const std::unique_ptr<QTextDocument> shown =
      update_bridge::release_notes_document(notes.text, notes.format, {QFont(), 680, frame, wrapping});
  // A table starts and ends with an empty block around it.
  const QString text = shown->toPlainText().trimmed();
  int items = 0;
  int links = 0;
  for (QTextBlock block = shown->begin(); block.isValid(); block = block.next()) {
    items += block.textList() != nullptr;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) links += it.fragment().charFormat().isAnchor();
  }
  int tables = 0;
  for (QTextFrame* child : shown->rootFrame()->childFrames()) tables += qobject_cast<QTextTable*>(child) != nullptr;
  std::printf("cut=%d\nblocks=%d\nlist_items=%d\ntables=%d\nlinks=%d\n", int(text.endsWith(u'\u2026')),
              shown->blockCount(), items, tables, links);
  std::printf("start=%s\nend=%s\n", escaped(text.left(80)).c_str(), escaped(text.right(40)).c_str());
  std::fflush(stdout);
  return 0;
}
