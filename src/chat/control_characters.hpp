#pragma once

#include <string>
#include <string_view>

// Control characters in the texts the window takes from the server and the
// user: U+0000 to U+001F and U+007F to U+009F, line breaks and tabs among
// them.
namespace chat {

constexpr bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// True when the text holds a control character. Malformed UTF-8 is judged by
// its bytes.
bool has_control_character(std::string_view text);
// The text without its control characters.
// Example: "Crew\n7\tgone" is "Crew7gone".
std::string without_control_characters(std::string_view text);

}  // namespace chat
