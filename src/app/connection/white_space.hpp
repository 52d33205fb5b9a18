#pragma once

#include <string_view>

namespace app::connection {

// `text` without the Unicode White_Space characters at either end; text that
// is not valid UTF-8 is cut only at whole white-space characters it does
// decode. Any thread.
// Example: "\u3000 hi there\u00A0\n" gives "hi there"; " \t " gives "".
std::string_view trim_white_space(std::string_view text);

}  // namespace app::connection
