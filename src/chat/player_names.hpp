#pragma once

// How player names are cut, compared and shown wherever they are shown or
// matched: in the session's whisper resolution and in the window's labels
// and look-ups. Pure; any thread.

#include <string>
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

// Whether a code point is default-ignorable (Unicode's property): drawn as
// nothing, so that two names that differ only by such characters would
// read the same (U+00AD, U+200B to U+200F, U+2060 to U+206F, U+FE00 to
// U+FE0F, U+FEFF and the others of Unicode's list).
bool is_default_ignorable(char32_t code_point);

// Whether a code point draws nothing of its own: default-ignorable, or a
// format character (Unicode's Cf) other than a prepended concatenation mark
// (U+0600 and its kin draw a sign).
// Example: U+200B, U+FFF9 (an interlinear annotation anchor) and U+13430 (an
// Egyptian hieroglyph joiner) draw nothing; U+0600 and "A" do.
bool draws_nothing(char32_t code_point);

// Whether a code point draws as an empty space: Unicode's white space other
// than the controls (U+0020 and the no-break, typographic and ideographic
// spaces among them), and the symbols whose glyph is empty: the braille
// pattern without dots (U+2800), the object replacement character (U+FFFC)
// and the musical null notehead (U+1D159).
bool is_blank_looking(char32_t code_point);

// A name from outside as the window draws it: each character that draws
// nothing, and each blank-looking one other than the plain space, as
// U+FFFD, so that it cannot pass for a name without it (as control
// characters are drawn as symbols everywhere).
// Example: "Artanis\u200B#5678" gives "Artanis\uFFFD#5678"; "Artanis\u00A0"
// gives "Artanis\uFFFD".
std::string shown_name(std::string_view name);

// A name as the window draws it (shown_name), in the form Unicode gives all
// the spellings of one text (NFC): names of one form draw alike in any
// font. Bytes that are not UTF-8 stay as they are.
// Example: "Feni\u0300x" and "Fen\u00ECx" give "Fen\u00ECx";
// "Art\u200Banis" gives "Art\uFFFDanis"; "\u0410rtanis" (Cyrillic A) keeps
// its letter.
std::string drawn_form(std::string_view name);

}  // namespace chat
