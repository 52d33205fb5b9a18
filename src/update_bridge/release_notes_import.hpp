#pragma once

#include <QString>

#include <cstddef>
#include <memory>
#include <string_view>

#include "update_bridge/release_notes_bounds.hpp"

class QTextDocument;

// The two halves of showing a release-notes page (release_notes.hpp) in the
// update panel: the import of its HTML into a document of its own, which
// may run on any thread, and the hand-over of that document's text to the
// view's, which is the only part on the main thread.
namespace update_bridge {

// A new document holding `page` with the notes' paragraph spacing applied:
// headings, paragraphs and list items in one pass, list items keeping the
// lists that draw their markers. The document loads nothing (no file, no
// network: images are blank, style sheets named by address are ignored),
// belongs to the calling thread and has no parent. Any thread.
std::unique_ptr<QTextDocument> import_release_notes_page(const QString& page);

// What an imported document holds, as Qt's layout reads it.
// Example: a page of one table of 2 rows and 3 columns, the first cell
// holding a table of one cell, is table depth 2, 7 cells.
struct DocumentShape {
  std::size_t table_depth = 0;  // frames in frames below the root frame
  std::size_t table_cells = 0;
  std::size_t blocks = 0;
  std::size_t characters = 0;
};

// Walks `document`'s frames and blocks. Thread of `document`.
DocumentShape measure_document(const QTextDocument& document);

// True when every figure of `shape` is within `bounds`.
bool within(const DocumentShape& shape, const DocumentBounds& bounds = {});

// The notes' document, as the update panel shows it: the page of
// release_notes_page() imported, or, when what it holds is past the
// document bounds, `text` as plain text. Any thread; the document belongs
// to it.
std::unique_ptr<QTextDocument> release_notes_document(std::string_view text, std::string_view format);

// Replaces the text of `target` with what `notes` holds, keeping the
// target's own margins (its root frame). `target` must load nothing itself
// (as the panel's view does); into any other, nothing happens. Thread of
// `target`.
void show_release_notes_document(QTextDocument* target, const QTextDocument& notes);

// True when `document` answers every resource with its own contents and
// reads nothing from outside.
bool loads_nothing(QTextDocument* document);

}  // namespace update_bridge
