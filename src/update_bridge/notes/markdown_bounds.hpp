#pragma once

#include <string>
#include <string_view>

#include "update_bridge/notes/bounds.hpp"

namespace update_bridge {

// `markdown` as the parser may be given it: all of it when it is within
// the bounds; past the bytes or the brackets' weight, up to the start of
// the line that passes them (`cut`); and a line whose markers open more
// containers than the bound without the markers past it (what they held
// shows, as deep as the bound). Containers are told from a line's start:
// its quote markers, and list markers ("-", "+", "*", or a number and "."
// or ")", then a blank), each opening an item inside those the line goes
// on with; a line ends the items its indentation does not reach when it
// surely starts a block of its own (after a blank line, or as a heading, a
// fence or a bulleted item), never when it may be a paragraph's lazy
// continuation. A paragraph, for the brackets, runs to a blank line or a
// line that surely starts a block. Any thread.
// Example: "- a\n" + 33 "- " + "b" is "- a\n" + 32 "- " + "b".
std::string bounded_markdown(std::string_view markdown, const MarkdownBounds& bounds, bool* cut);

}  // namespace update_bridge
