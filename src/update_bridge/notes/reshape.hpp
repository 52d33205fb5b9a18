#pragma once

#include "update_bridge/notes/bounds.hpp"
#include "update_bridge/notes/wanted.hpp"

class QTextDocument;

namespace update_bridge {

// Reshapes the text of `document` to `bounds`: a grapheme cluster longer
// than the bound keeps its first units and ends in an ellipsis; a block
// longer than the bound is split (at a line break, else a blank, else
// between clusters), its parts set as one paragraph. False when no longer
// `wanted`, asked between blocks; the document is then half done. Thread
// of `document`.
bool reshape_text(QTextDocument& document, const TextBounds& bounds = {}, const StillWanted& wanted = {});

}  // namespace update_bridge
