#pragma once

#include <string_view>

// Unicode White_Space (the property's 25 code points) as the chat session
// cuts names and whisper texts with it. Bytes that are not valid UTF-8 never
// count as white space. Pure; any thread.
namespace chat {

// The text without white space at either end.
// Example: "\u3000 Ann Lee\u00A0\n" gives "Ann Lee"; " \t " gives "".
std::string_view trim_white_space(std::string_view text);

// The text up to its first white-space character (the whole text when it
// has none); callers trim first.
// Example: "Ann\u2003Lee" gives "Ann"; "Ann" gives "Ann".
std::string_view first_word(std::string_view text);

}  // namespace chat
