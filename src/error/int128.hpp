#pragma once

#include <string>

namespace error {

// Protocol integers (range bounds, declared indices, server error codes) are
// 128-bit signed values throughout.
using Int128 = __int128;

// Decimal text of a 128-bit signed value, with a leading "-" when negative.
// Example: int128_to_string(-2) == "-2"; the most negative value prints as
// "-170141183460469231731687303715884105728".
std::string int128_to_string(Int128 value);

}  // namespace error
