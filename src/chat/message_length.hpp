#pragma once

#include <cstddef>

namespace chat {

// The most one channel message or whisper carries: 255 characters as the
// chat server counts them, one for each Unicode scalar value (each UTF-8
// byte that does not continue a sequence). The chat server's request
// builders hold the same bound; a longer line is refused before anything is
// written. Example: 255 letters "é" are one message (510 bytes); 256 "a"
// are not.
inline constexpr std::size_t kMessageCharacters = 255;

}  // namespace chat
