#pragma once

#include <QFont>
#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "update_bridge/release_notes_bounds.hpp"

class QTextDocument;

// The two halves of showing a release-notes page (release_notes.hpp) in the
// update panel: the notes' document, built on any thread (imported, bounded
// and laid out as the view will lay it out), and the hand-over of that
// document's text to the view's, which is the only part on the main thread.
//
// A conversion runs in steps, none of which takes long whatever the notes
// hold: the Markdown and the page are bounded before they are read, the
// page is rebuilt from an HTML5 parse (release_notes_sanitize.hpp), the
// text reshaped to the bounds Qt lays out quickly (TextBounds), and the
// layout itself taken a script's fonts or a line at a time. Between steps
// it asks whether it is still wanted, and stops when it is not.
namespace update_bridge {

// Asked between the steps of a conversion: false once it is no longer
// wanted (replaced by newer notes, or the program is ending). Any thread.
using StillWanted = std::function<bool()>;

// How the view lays the notes out: the document's text width, the margins
// of its root frame and its default font.
struct NotesLayout {
  double width = 680;
  double inset_width = 22;
  double inset_height = 20;
  QFont font;

  // What `view` uses now. Thread of `view`.
  static NotesLayout of(const QTextDocument& view);
};

// What a conversion may spend, in processor time of the thread that runs
// it: a loaded machine makes it slower, not shorter. The view lays out the
// same text again on the main thread, whose part (the hand-over, the
// layout and the first paint) must stay under 100 ms: the layout's budget
// leaves it room for the hand-over and the paint (bench/notes measures all
// three).
struct NotesBudget {
  // Markdown or HTML not converted within this (its layout included) is
  // abandoned for plain text. The bar is 250 ms: this leaves room for the
  // step that runs past it.
  std::chrono::milliseconds conversion{200};
  // The layout of the notes: what does not fit is cut, ending in an
  // ellipsis.
  std::chrono::milliseconds layout{40};
};

// A new document holding `page` as sanitized_release_notes_page() rebuilds
// it, with the notes' paragraph spacing applied: headings, paragraphs and
// list items in one pass, list items keeping the lists that draw their
// markers. The document loads nothing (no file, no network: images are
// blank, style sheets named by address are ignored), belongs to the calling
// thread and has no parent; none when the page's parse takes too long.
// Any thread.
std::unique_ptr<QTextDocument> import_release_notes_page(std::string_view page);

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

// Reshapes the text of `document` to `bounds`: a grapheme cluster longer
// than the bound keeps its first units; a block longer than the bound is
// split (at a line break, else a blank, else between clusters), its parts
// set as one paragraph. False when no longer `wanted`, asked between
// blocks; the document is then half done. Thread of `document`.
bool reshape_text(QTextDocument& document, const TextBounds& bounds = {}, const StillWanted& wanted = {});

// Lays `document` out as `layout` says, line by line, and once `budget`
// (processor time) has passed, removes the line that passed it and all
// that follows (a table goes whole) and ends the notes with an ellipsis. False when no longer `wanted`, asked
// between blocks. Thread of `document`.
bool lay_out_within(QTextDocument& document, const NotesLayout& layout,
                    std::chrono::milliseconds budget = NotesBudget{}.layout, const StillWanted& wanted = {});

// The notes' document, as the update panel shows it: the page of
// release_notes_page() imported, or `text` as plain text when what the
// page holds is past the document bounds or its conversion past the
// budget; reshaped, and laid out as `layout` says within the budget. What
// is returned is a copy never laid out itself: a document laid out keeps
// fonts of the thread that laid it out, which go with that thread. Null
// only when no longer `wanted`. Any thread; the document belongs to it.
std::unique_ptr<QTextDocument> release_notes_document(std::string_view text, std::string_view format,
                                                      const NotesLayout& layout = {}, const NotesBudget& budget = {},
                                                      const StillWanted& wanted = {});

// `text` as plain text in the notes' document, as release_notes_document()
// makes it. Null only when no longer `wanted`. Any thread.
std::unique_ptr<QTextDocument> plain_notes_document(std::string_view text, const NotesLayout& layout = {},
                                                    const NotesBudget& budget = {}, const StillWanted& wanted = {});

// Replaces the text of `target` with what `notes` holds, keeping the
// target's own margins (its root frame). `target` must load nothing itself
// (as the panel's view does); into any other, nothing happens. Thread of
// `target`.
void show_release_notes_document(QTextDocument* target, const QTextDocument& notes);

// True when `document` answers every resource with its own contents and
// reads nothing from outside.
bool loads_nothing(QTextDocument* document);

}  // namespace update_bridge
