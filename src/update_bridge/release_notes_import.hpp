#pragma once

#include <QFont>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "update_bridge/release_notes_bounds.hpp"
#include "update_bridge/release_notes_sanitize.hpp"

class QTextDocument;

// The two halves of showing a release-notes page (release_notes.hpp) in the
// update panel: the notes' document, built on any thread (imported,
// bounded, reshaped and given its fonts), and the hand-over of that
// document's text to the view's, which is the only part on the main
// thread, and which then only lays out text in fonts it is told: no font
// is looked for there (release_notes_fonts.hpp).
//
// What a conversion does is bounded before each step by what the step will
// read, counted (the Markdown, the page, the imported document, its text,
// its fonts): the same notes come out the same on every machine, loaded or
// not. Between steps it asks whether it is still wanted, and stops when it
// is not.
namespace update_bridge {

// Asked between the steps of a conversion: false once it is no longer
// wanted (replaced by newer notes, or the program is ending). Any thread.
using StillWanted = std::function<bool()>;

// How the view draws the notes: its default font, which the notes' own
// fonts fall back on.
struct NotesLayout {
  QFont font;

  // What `view` uses now. Thread of `view`.
  static NotesLayout of(const QTextDocument& view);
};

// A new document holding `page` as sanitized_release_notes_page() rebuilds
// it, with the notes' paragraph spacing applied: headings, paragraphs and
// list items in one pass, list items keeping the lists that draw their
// markers. The document loads nothing (no file, no network: images are
// blank, style sheets named by address are ignored), belongs to the calling
// thread and has no parent; none when the page's parse builds more than
// `limits` allow. Any thread.
std::unique_ptr<QTextDocument> import_release_notes_page(std::string_view page, const SanitizeLimits& limits = {});

// A new empty document as the notes are imported into: it loads nothing.
// Any thread; the document belongs to it.
std::unique_ptr<QTextDocument> new_notes_document();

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

// What laying `document` out weighs, as `bounds` weighs it (the total
// aside). Thread of `document`.
std::size_t layout_weight(const QTextDocument& document, const LayoutBounds& bounds = {});

// Cuts `document` where what laying it out weighs passes `bounds.total`,
// between characters as the reader sees them (from the start of a table
// that point is in), and ends it with an ellipsis. True when it cut.
// Thread of `document`.
bool cut_to_layout(QTextDocument& document, const LayoutBounds& bounds = {});

// The notes' document, as the update panel shows it: the page of
// release_notes_page() imported, or `text` as plain text when what the
// page holds is past the page's or the document's bounds; reshaped, every character given its font
// (choose_fonts()), the notes' own fonts falling back on `layout`'s, and
// cut where its layout weighs too much (cut_to_layout()). The document has never been laid out. Null only
// when no longer `wanted`. Any thread; the document belongs to it.
std::unique_ptr<QTextDocument> release_notes_document(std::string_view text, std::string_view format,
                                                      const NotesLayout& layout = {}, const StillWanted& wanted = {});

// `text` as plain text in the notes' document, as release_notes_document()
// makes it. Null only when no longer `wanted`. Any thread.
std::unique_ptr<QTextDocument> plain_notes_document(std::string_view text, const NotesLayout& layout = {},
                                                    const StillWanted& wanted = {});

// Shows `page` (HTML, release_notes_page() or not) in `target` as
// valtrice_sparkle_render_release_notes() does, on the calling thread: a
// page past the bounds shows as what it is written as. `target` must load
// nothing itself. Thread of `target`.
void show_release_notes_page(QTextDocument* target, std::string_view page);

// Replaces the text of `target` with what `notes` holds, keeping the
// target's own margins (its root frame). `target` must load nothing itself
// (as the panel's view does); into any other, nothing happens. Thread of
// `target`.
void show_release_notes_document(QTextDocument* target, const QTextDocument& notes);

// True when `document` answers every resource with its own contents and
// reads nothing from outside.
bool loads_nothing(QTextDocument* document);

}  // namespace update_bridge
