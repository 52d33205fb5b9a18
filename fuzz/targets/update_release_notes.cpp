// Release notes as the update panel gets them: the first input byte picks
// the format (Markdown, HTML, plain text), the rest is the notes, converted
// as the panel converts them (release_notes_document()), laid out as the
// panel's view lays them out (its width, insets, wrapping and font), then
// taken over as the window's thread takes them and drawn.
//
// The page always has the template around it and never a NUL. What each
// stage does is bounded by what it is given, and what it is given is
// checked here, never how long it took (a loaded machine must not make an
// input a finding): the HTML parser gets only a page within its bounds,
// the HTML of Markdown as any other, and allocates no more than they
// counted for it; the sanitizer refuses nothing; and the document the
// panel is given, which is what Qt's layout read, stays within the
// document and text bounds, holds no table in a table, draws every
// character in a font given it beforehand (one family, no fallback: the
// view looks for none), within the bound on families, holds no more
// changes of direction and clusters drawn from a colour font than their
// bounds, and every block of it is laid out and shown. That
// document is measured here by a walk of its own, block by block through
// the frames each block sits in (its directions and colour clusters by the
// tests' walks, document_walk.hpp), not by the measure the notes code
// bounds itself with: a spelling of a nested table that one reader misses
// shows in the other. Inputs run to a quarter of a megabyte and a byte
// past it: nested tables, quotes and list items only cost at sizes the
// default 4 KB inputs never reach.

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "document_walk.hpp"
#include "fuzz_support.hpp"
#include "update_bridge/notes/page.hpp"
#include "update_bridge/notes/bounds.hpp"
#include "update_bridge/notes/page_work.hpp"
#include "update_bridge/notes/fonts.hpp"
#include "update_bridge/notes/document.hpp"

// Fontconfig keeps what it loads for the life of the process and never
// frees it; the layout here loads fonts, which is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The format's byte, then notes one byte longer than any kept whole.
  fuzz::default_max_len(argc, argv, 1 + update_bridge::kMaxNotesBytes + 1);
  // Qt's text classes need an application (fonts), though no window opens.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int app_argc = 1;
  static char* app_argv[] = {(*argv)[0], nullptr};
  static QGuiApplication app(app_argc, app_argv);
  return 0;
}

namespace {

// The tables around the block, innermost first, and every frame it sits in
// below the root.
std::size_t frames_around(const QTextBlock& block, std::set<const QTextTable*>& tables) {
  std::size_t depth = 0;
  QTextCursor cursor(block);
  for (QTextFrame* frame = cursor.currentFrame(); frame != nullptr && frame->parentFrame() != nullptr;
       frame = frame->parentFrame()) {
    ++depth;
    if (const auto* table = qobject_cast<const QTextTable*>(frame)) tables.insert(table);
  }
  return depth;
}

// The longest grapheme cluster of `text`, in UTF-16 units.
qsizetype longest_cluster(const QString& text) {
  QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
  qsizetype longest = 0;
  for (qsizetype at = 0, next = clusters.toNextBoundary(); next != -1; at = next, next = clusters.toNextBoundary()) {
    longest = std::max(longest, next - at);
  }
  return longest;
}

// Every font the block and its text are drawn in: one family each, font
// merging off, so that the view looks for no font of its own.
void fonts_drawn(const QTextBlock& block, std::set<QString>& families) {
  std::vector<QFont> fonts{block.charFormat().font()};
  for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) fonts.push_back(it.fragment().charFormat().font());
  for (const QFont& font : fonts) {
    FUZZ_CHECK(font.styleStrategy() & QFont::NoFontMerging);
    FUZZ_CHECK(font.families().size() == 1);
    families.insert(font.families().front());
  }
}

// How the panel's view lays notes out: its width, insets, wrapping and
// font.
update_bridge::NotesLayout panel_layout() {
  QTextFrameFormat frame;
  frame.setLeftMargin(22);
  frame.setRightMargin(22);
  frame.setTopMargin(20);
  frame.setBottomMargin(20);
  QTextOption wrapping;
  wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  return {QFont(), 680, frame, wrapping};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const kFormats[] = {"markdown", "text/html", "plain-text"};
  const char* format = kFormats[data[0] % 3];
  const std::string_view notes = fuzz::as_text({data + 1, size - 1});

  bool cut = false;
  const std::string page = update_bridge::release_notes_page(notes, format, &cut);
  FUZZ_CHECK(page.starts_with("<!doctype html>\n"));
  FUZZ_CHECK(page.ends_with("</body></html>"));
  FUZZ_CHECK(page.find('\0') == std::string::npos);
  // What the parser is given, the Markdown's HTML as any page's: within
  // the page's bounds but for the ellipsis that marks a cut, which the
  // sanitizer reads with the rest.
  static const std::string empty = update_bridge::release_notes_page("", "html");
  static const std::size_t head = empty.size() - std::string_view("</body></html>").size();
  std::string body = page.substr(head, page.size() - empty.size());
  if (cut) {
    const std::size_t mark = body.rfind("\u2026");
    FUZZ_CHECK(mark != std::string::npos);
    body.erase(mark, 3);
  }
  if (update_bridge::notes_are_rich(format)) {
    FUZZ_CHECK(update_bridge::page_kept(body) == body.size());
    // The parse, which counts what it allocates as it goes, finds no more
    // than was counted before it ran, and the sanitizer refuses no page.
    const auto sanitized = update_bridge::sanitized_notes_body(body);
    FUZZ_CHECK(sanitized.has_value());
    FUZZ_CHECK(sanitized->allocations <= update_bridge::page_work(body).allocations);
  }

  const std::unique_ptr<QTextDocument> document = update_bridge::release_notes_document(notes, format, panel_layout());
  FUZZ_CHECK(document != nullptr);
  // The window's thread's part: the hand-over and the first paint, on a
  // document laid out already.
  update_bridge::adopt_notes(*document);
  FUZZ_CHECK(document->textWidth() == 680);
  QImage screen(680, 252, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&screen);
  QAbstractTextDocumentLayout::PaintContext context;
  context.clip = QRectF(0, 0, 680, 252);
  document->documentLayout()->draw(&painter, context);

  const update_bridge::DocumentBounds bounds;
  const update_bridge::TextBounds text;
  std::size_t deepest = 0;
  std::size_t blocks = 0;
  std::set<const QTextTable*> tables;
  std::set<QString> families;
  std::size_t line_breaks = 0;
  std::size_t changes = 0;
  std::size_t colour = 0;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    ++blocks;
    FUZZ_CHECK(block.isVisible());
    FUZZ_CHECK(block.layout()->lineCount() > 0);
    changes += update_test::direction_changes(block.text());
    colour += update_test::colour_clusters(block);
    line_breaks += std::size_t(block.text().count(QChar::LineSeparator));
    deepest = std::max(deepest, frames_around(block, tables));
    FUZZ_CHECK(std::size_t(block.length() - 1) <= text.block_characters);
    FUZZ_CHECK(std::size_t(longest_cluster(block.text())) <= text.cluster_units);
    fonts_drawn(block, families);
  }
  std::size_t cells = 0;
  for (const QTextTable* table : tables) cells += std::size_t(table->rows()) * std::size_t(table->columns());
  // The sanitizer writes no table in a table.
  FUZZ_CHECK(deepest <= 1);
  FUZZ_CHECK(cells <= bounds.table_cells);
  const std::size_t characters = std::size_t(document->characterCount());
  // Within the bound, but for the blocks long blocks were split into (at
  // half the bound at least).
  FUZZ_CHECK(blocks <= bounds.blocks + 2 * characters / text.block_characters + 1);
  // Line breaks, but for those long blocks were split at.
  FUZZ_CHECK(line_breaks <= bounds.line_breaks);
  // Changes of direction, but for the ellipsis that may end the notes in a
  // direction of its own.
  FUZZ_CHECK(changes <= bounds.direction_changes + 1);
  FUZZ_CHECK(colour <= update_bridge::FontBounds{}.colour_clusters);
  // No more text than the page may hold (no character takes more UTF-16
  // units than bytes), but for the breaks long blocks were split at and
  // an ellipsis.
  FUZZ_CHECK(characters <= update_bridge::PageBounds{}.bytes + blocks + 2);
  // The families chosen, and the notes' own: the template's text, heading
  // and code fonts.
  FUZZ_CHECK(families.size() <= update_bridge::FontBounds{}.fallback_families + 3);
  return 0;
}
