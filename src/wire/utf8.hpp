#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace wire {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
// Example: is_valid_utf8("é") is true; the bytes C3 28 and C0 AF are not.
bool is_valid_utf8(std::span<const std::uint8_t> bytes);
bool is_valid_utf8(std::string_view text);

}  // namespace wire
