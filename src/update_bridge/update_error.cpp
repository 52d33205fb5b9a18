/*
 * Rewrites outside text one code point at a time, replacing those that would act on the display
 * and copying the rest byte for byte.
 */
#include "update_bridge/update_error.hpp"

#include <unicode/utf8.h>

namespace update_bridge {
namespace {

// U+FFFD in UTF-8.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

void append_utf8(std::string& out, UChar32 c) {
  char bytes[U8_MAX_LENGTH];
  std::int32_t length = 0;
  UBool failed = false;
  U8_APPEND(bytes, length, U8_MAX_LENGTH, c, failed);
  if (!failed) out.append(bytes, std::size_t(length));
}

}  // namespace

std::string shown_outside_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::int32_t i = 0; i < std::int32_t(text.size());) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(text.data(), i, std::int32_t(text.size()), c);
    // Malformed input makes U8_NEXT give a negative value, so this test must come before the one
    // for values below 0x20.
    if (c < 0 || (c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
      out.append(kReplacement);
    } else if (c < 0x20) {
      // The control pictures stand in the order of the controls: a tab, 0x09, becomes U+2409.
      append_utf8(out, 0x2400 + c);
    } else if (c == 0x7F) {
      append_utf8(out, 0x2421);
    } else if (c == 0x2028 || c == 0x2029) {
      append_utf8(out, 0x2424);
    } else {
      out.append(text.substr(std::size_t(start), std::size_t(i - start)));
    }
  }
  return out;
}

}  // namespace update_bridge
