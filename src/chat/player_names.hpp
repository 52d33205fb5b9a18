#pragma once

// How player names are cut and compared wherever they are shown or matched:
// in the session's whisper resolution and in the window's labels and
// look-ups. Pure; any thread.

#include <string_view>

namespace chat {

// The name without a trailing discriminator: the part before the last '#'
// when that '#' is not the first character and only ASCII digits (at least
// one) follow it; otherwise the whole name.
// Example: "Name#123" gives "Name"; "A#1#2" gives "A#1"; "#123", "Name#"
// and "Name#12a" stay as they are.
std::string_view split_discriminator(std::string_view name);

// Equal byte lengths and equal bytes, ASCII letters compared without case.
// Example: ("NAME", "name") matches; ("Émile", "émile") does not.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace chat
