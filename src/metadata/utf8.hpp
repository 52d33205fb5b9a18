#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// UTF-8 as the protocols use it: names in the metadata, the Game Service's
// texts and the chat server's strict ones must be valid, while texts that
// arrive in values are taken lossily. Which bytes form a character is ICU's
// rule, the Unicode standard's, in every function here.
namespace metadata::utf8 {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
// Example: is_valid("caf\xC3\xA9") is true, is_valid("\xC0\xAF") is false.
bool is_valid(std::span<const std::uint8_t> bytes);
bool is_valid(std::string_view text);

// The characters (code points) of the text, each maximal ill-formed subpart
// counted as one, as decode_lossy() would replace it.
// Example: characters("caf\xC3\xA9") is 4; characters("a\xF0\x9F") is 2.
std::size_t characters(std::span<const std::uint8_t> bytes);
std::size_t characters(std::string_view text);

// The bytes as text, each maximal ill-formed subpart replaced by U+FFFD.
// Example: decode_lossy("a\xF0\x9F" "b") == "a\uFFFDb" (one replacement for
// the truncated four-byte sequence).
std::string decode_lossy(std::span<const std::uint8_t> bytes);

// Unicode lower-case mapping (root locale). Invalid UTF-8 is lower-cased
// lossily.
// Example: to_lower("ÄrgerStruct") == "ärgerstruct".
std::string to_lower(std::string_view text);

// The bytes of the control character that starts at `at`: 1 for U+0000 to
// U+001F and U+007F, 2 for U+0080 to U+009F (C2 80 to C2 9F), 0 when none
// starts there. Malformed text is judged by its bytes.
// Example: control_length("a\xC2\x85", 1) is 2; control_length("a\xC2\xA0", 1) is 0.
std::size_t control_length(std::string_view text, std::size_t at);

}  // namespace metadata::utf8
