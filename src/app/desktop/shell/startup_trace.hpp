#pragma once

// Where start-up time goes, for the benchmark that starts the program: with
// VALTRICE_STARTUP_TRACE set in the environment, each step of the launch
// writes one line "valtrice start-up: <step> <ns>" to standard output, the
// time on the monotonic clock the benchmark reads too. Without it, nothing.

#include <string_view>

class QWidget;

namespace app::desktop {

// Main thread.
void startup_mark(std::string_view step);

// Marks "first expose" when the shown `window` is first on screen. Main thread.
void mark_first_expose(QWidget* window);

}  // namespace app::desktop
