// Release notes as the update panel gets them: the first input byte picks
// the format (Markdown, HTML, plain text), the rest is the notes. The page
// always has the template around it and never a NUL; the document it
// imports into, which is what Qt's layout reads, stays within the document
// bounds. That document is measured here by a walk of its own, block by
// block through the frames each block sits in, not by the measure the notes
// code bounds itself with: a spelling of a nested table that one reader
// misses shows in the other. Inputs run to a quarter of a megabyte: nested
// tables, quotes and list items only cost at sizes the default 4 KB inputs
// never reach.

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "update_bridge/release_notes.hpp"
#include "update_bridge/release_notes_bounds.hpp"
#include "update_bridge/release_notes_import.hpp"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::default_max_len(argc, argv, 256 * 1024);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const kFormats[] = {"markdown", "text/html", "plain-text"};
  const char* format = kFormats[data[0] % 3];
  const std::string_view notes = fuzz::as_text({data + 1, size - 1});

  const std::string page = update_bridge::release_notes_page(notes, format);
  FUZZ_CHECK(page.starts_with("<!doctype html>\n"));
  FUZZ_CHECK(page.ends_with("</body></html>"));
  FUZZ_CHECK(page.find('\0') == std::string::npos);

  const auto document = update_bridge::release_notes_document(notes, format);
  const update_bridge::DocumentBounds bounds;
  std::size_t deepest = 0;
  std::size_t blocks = 0;
  std::set<const QTextTable*> tables;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    ++blocks;
    deepest = std::max(deepest, frames_around(block, tables));
  }
  std::size_t cells = 0;
  for (const QTextTable* table : tables) cells += std::size_t(table->rows()) * std::size_t(table->columns());
  FUZZ_CHECK(deepest <= bounds.table_depth);
  FUZZ_CHECK(cells <= bounds.table_cells);
  FUZZ_CHECK(blocks <= bounds.blocks);
  FUZZ_CHECK(std::size_t(document->toPlainText().size()) <= bounds.characters);
  return 0;
}
