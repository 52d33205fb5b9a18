#pragma once

#include <QString>

#include <memory>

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

// Replaces the text of `target` with what `notes` holds, keeping the
// target's own margins (its root frame). `target` must load nothing itself
// (as the panel's view does); into any other, nothing happens. Thread of
// `target`.
void show_release_notes_document(QTextDocument* target, const QTextDocument& notes);

// True when `document` answers every resource with its own contents and
// reads nothing from outside.
bool loads_nothing(QTextDocument* document);

}  // namespace update_bridge
