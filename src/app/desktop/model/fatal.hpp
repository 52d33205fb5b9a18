#pragma once

#include <string_view>

namespace app::desktop {

// A programming error of the window (a piece built twice, a conflicting
// borrow): prints the message and stops the program.
[[noreturn]] void fatal(std::string_view message);

}  // namespace app::desktop
