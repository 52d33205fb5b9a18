#include "error/int128.hpp"

#include <algorithm>

namespace error {

std::string int128_to_string(Int128 value) {
  // Work on the magnitude as unsigned so that the most negative value, which
  // has no positive counterpart, does not overflow when negated.
  const bool negative = value < 0;
  unsigned __int128 magnitude = negative ? static_cast<unsigned __int128>(0) - static_cast<unsigned __int128>(value)
                                         : static_cast<unsigned __int128>(value);
  std::string digits;
  do {
    digits.push_back(static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) digits.push_back('-');
  std::reverse(digits.begin(), digits.end());
  return digits;
}

}  // namespace error
