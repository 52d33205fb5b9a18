#pragma once

#include <cstddef>

#include "update_bridge/notes/bounds.hpp"

class QTextCursor;
class QTextDocument;
class QTextTable;

// Where the notes' document ends early: at its counted bounds, before the
// change of direction past theirs, or wherever another stage ends it, the
// last block kept ending in an ellipsis.
namespace update_bridge {

// Cuts `document` at the first block past `bounds`, counted in document
// order: a table past the cells keeps the rows within them, or goes whole
// when none is; all that follows goes, and the block before the cut ends
// the notes (end_with_ellipsis() then marks it). True when it cut. Thread
// of `document`.
// Example: with room for 2 blocks, "<p>a</p><p>b</p><p>c</p>" keeps "a"
// and "b".
bool cut_to_bounds(QTextDocument& document, const DocumentBounds& bounds = {});

// Ends `document` before the run of one direction past `bound` changes of
// direction (DocumentBounds), counted block by block as the bidi algorithm
// resolves each block's runs, with an ellipsis: the block it is in keeps
// the runs before it (in a table, the rows before its row stay, and the
// table goes from its first). True when it cut.
// Thread of `document`.
// Example: with room for 2, "a\u05d0b\u05d1c" keeps "a\u05d0b…".
bool cut_at_direction_changes(QTextDocument& document, std::size_t bound = DocumentBounds{}.direction_changes);

// Ends `document` with an ellipsis, at the end of its last block, in that
// block's own font. Thread of `document`.
void end_with_ellipsis(QTextDocument& document);

// Removes the block at `position` and all that follows (from the table,
// or any frame, that block sits in, which goes whole): the block before
// ends the notes. Thread of `document`.
void remove_from(QTextDocument& document, int position);

// Appends an ellipsis at `cursor`, the document's end, in its block's own
// font: in place of the block's last grapheme cluster when the block is as
// long as a block may be (reshape_text() has split it there).
void append_ellipsis(QTextCursor& cursor);

// Keeps the first `rows` of `table` (at least one) and nothing after it.
void keep_rows(QTextDocument& document, QTextTable& table, int rows);

// Ends `document`, not laid out yet, before the character at `position`:
// the rest of its block and all that follows go; in a table, the rows
// before the one it sits in stay, and the table goes whole from its first;
// at a block's start, the block before ends the notes.
void end_at(QTextDocument& document, int position);

}  // namespace update_bridge
