#pragma once

#include <QFont>
#include <QString>
#include <QTextFormat>
#include <QTextOption>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "update_bridge/notes/bounds.hpp"
#include "update_bridge/notes/cuts.hpp"
#include "update_bridge/notes/layout.hpp"
#include "update_bridge/notes/reshape.hpp"
#include "update_bridge/notes/sanitize.hpp"
#include "update_bridge/notes/wanted.hpp"

class QTextDocument;

// The two halves of showing a release-notes page (notes/page.hpp) in the
// update panel: the notes' document, built on any thread (imported,
// bounded, reshaped, given its fonts and laid out as the view shows it),
// and the hand-over of that document itself to the view, which is the only
// part on the main thread: the view draws the document as it was laid
// out, in fonts it is told, and neither copies nor lays out the notes
// again, nor looks for a font (notes/fonts.hpp).
//
// What a conversion does is bounded before each step by what the step will
// read, counted (the Markdown, the page, the imported document, its text,
// its directions, its fonts), and the layout, last, by its own processor
// time as well, against what an ordinary note's layout costs the same
// thread (kLayoutBudget, layout.hpp), which only notes far heavier than
// authors write reach. Between steps it asks whether it is
// still wanted, and stops when it is not.
namespace update_bridge {

// A new empty document as the notes are imported into: it loads nothing.
// Any thread; the document belongs to it.
std::unique_ptr<QTextDocument> new_notes_document();

// The notes' document, as the update panel shows it: the page of
// release_notes_page() for `text` in `format`, shown in a new document of
// new_notes_document() as valtrice_sparkle_render_release_notes() shows
// it (show_release_notes_page()), and laid out as `layout` says, the
// notes' own fonts falling back on `layout`'s: a part at a time, up to
// a part that would take the layout past its budget (lay_out(), the
// first part in any case): the notes then end before it, in an ellipsis,
// a part that did so removed. Null only when no longer `wanted`. Any
// thread; the document belongs to it.
std::unique_ptr<QTextDocument> release_notes_document(std::string_view text, std::string_view format,
                                                      const NotesLayout& layout = {}, const StillWanted& wanted = {});

// Shows `page` (HTML, release_notes_page() or not) in `target` as
// valtrice_sparkle_render_release_notes() does, imported into it on the
// calling thread, keeping the target's own margins (its root frame):
// sanitized (sanitized_release_notes_page()), cut to the document's bounds
// (cut_to_bounds()), ending in an ellipsis when the sanitizer or the cut
// ended it early, spaced, reshaped, cut before the change of direction
// past their bound (cut_at_direction_changes()), and every character given
// its font (choose_fonts()), ending before the character where the fonts
// chosen pass their bounds, in an ellipsis. `target` must load nothing itself (as the panel's view
// and new_notes_document()'s do); into any other, nothing happens. A
// document of new_notes_document() that is no longer wanted (set_wanted())
// stops between steps, half done. Thread of `target`.
void show_release_notes_page(QTextDocument* target, std::string_view page);

// Has `notes`, a document of new_notes_document(), ask `wanted` between
// the steps of showing a page in it. Thread of `notes`.
void set_wanted(QTextDocument& notes, StillWanted wanted);

// Makes `notes`, laid out on another thread and moved to this one, ready
// to be drawn here: Qt keeps in each block's layout the last font it used,
// which belongs to the thread that laid it out (and goes with it), and
// picks each font by the script it is first asked for (pin_fonts()). The
// text and its layout stay as they are. Thread of `notes`.
void adopt_notes(QTextDocument& notes);

// True when `document` answers every resource with its own contents and
// reads nothing from outside.
bool loads_nothing(QTextDocument* document);

}  // namespace update_bridge
