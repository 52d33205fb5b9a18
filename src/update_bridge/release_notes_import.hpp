#pragma once

#include <QFont>
#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "update_bridge/release_notes_bounds.hpp"
#include "update_bridge/release_notes_sanitize.hpp"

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
// three). The fonts notes are written with are not counted: every thread
// has Qt look for the fonts of each script once, which on a machine of
// many fonts, or the first time a program draws text, takes longer than
// whole notes do. None: no limit, as the tests of what the notes keep
// convert them.
struct NotesBudget {
  // Markdown or HTML not converted within this (its layout included) is
  // abandoned for plain text. The bar is 250 ms: this leaves room for the
  // step that runs past it.
  std::optional<std::chrono::milliseconds> conversion = std::chrono::milliseconds(200);
  // The layout of the notes: what does not fit is cut, ending in an
  // ellipsis, but never within the first `uncut` characters (UTF-16
  // units), which are as long as notes are written and take a fraction of
  // the budget to lay out, nor for the first `uncounted_fonts` fonts they
  // ask for (TextBounds::fonts), which are as many as notes of a few
  // scripts ask for: their cost is the machine's, the same for any notes.
  std::optional<std::chrono::milliseconds> layout = std::chrono::milliseconds(40);
  int uncut = 4096;
  std::size_t uncounted_fonts = 12;

  static NotesBudget none() { return {std::nullopt, std::nullopt}; }
};

// A new document holding `page` as sanitized_release_notes_page() rebuilds
// it, with the notes' paragraph spacing applied: headings, paragraphs and
// list items in one pass, list items keeping the lists that draw their
// markers. The document loads nothing (no file, no network: images are
// blank, style sheets named by address are ignored), belongs to the calling
// thread and has no parent; none when the page's parse takes longer than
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

// Lays `document` out as `layout` says: first has Qt load the fonts of
// its characters, one font and script at a time, and cuts the notes at
// the first character past TextBounds::fonts of them or whose fonts took
// the budget's `layout` (processor time) past; then line by line, and once
// the budget has passed, removes the line that passed it and all that
// follows (a table goes whole). What the budget says neither cuts the
// first `uncut` characters nor counts the first `uncounted_fonts`. A cut
// ends the notes with an ellipsis.
// False when no longer `wanted`, asked between blocks and between fonts.
// Thread of `document`.
bool lay_out_within(QTextDocument& document, const NotesLayout& layout, const NotesBudget& budget = {},
                    const StillWanted& wanted = {});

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

// Shows `page` (HTML, release_notes_page() or not) in `target` as
// valtrice_sparkle_render_release_notes() does, on the calling thread,
// within `budget`: a page past the bounds shows as what it is written as.
// `target` must load nothing itself. Thread of `target`.
void show_release_notes_page(QTextDocument* target, std::string_view page, const NotesBudget& budget = {});

// Replaces the text of `target` with what `notes` holds, keeping the
// target's own margins (its root frame). `target` must load nothing itself
// (as the panel's view does); into any other, nothing happens. Thread of
// `target`.
void show_release_notes_document(QTextDocument* target, const QTextDocument& notes);

// True when `document` answers every resource with its own contents and
// reads nothing from outside.
bool loads_nothing(QTextDocument* document);

}  // namespace update_bridge
