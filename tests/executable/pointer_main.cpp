// Moves the pointer and clicks on the window of a running program, and
// resizes it to its least size or to a given size at the screen's corner:
// the README's screenshots of the real program under xvfb-run show it after
// a few clicks (scripts/screenshots).
//
// Usage: valtrice_pointer pid:PID move X Y | click X Y | minimum | size W H | wait [TITLE]
// "wait" waits, two minutes at most, until the program shows a window (one
// of that title, when given, of it or of a process it started).
// X and Y are points from the window's bottom-left corner (the window's
// own coordinates); a negative X counts from its right edge instead, so
// the corner a view keeps to is enough to find it at any size.
// Example: "click -21 759" clicks the account button of the 1180 x 780
// window, 21 points from its right edge and 21 below its top.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "x_display.hpp"

namespace {

std::optional<int> number(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < -100000 || value > 100000) return std::nullopt;
  return static_cast<int>(value);
}

int usage() {
  std::fputs("usage: valtrice_pointer pid:PID move X Y | click X Y | minimum | size W H | wait [TITLE]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string which = argv[1];
  const std::string command = argv[2];
  const std::optional<int> pid = which.starts_with("pid:") ? number(which.c_str() + 4) : std::nullopt;
  if (!pid || *pid <= 0) return usage();
  process_harness::XDisplay display;
  if (!display.opened()) {
    std::fputs("valtrice_pointer: no X display\n", stderr);
    return 1;
  }
  if (command == "wait" && (argc == 3 || argc == 4)) {
    using namespace std::chrono_literals;
    if (argc == 4 && display.wait_for_titled_map(*pid, argv[3], 120s)) return 0;
    for (const auto until = std::chrono::steady_clock::now() + 120s;
         argc == 3 && std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(100ms)) {
      if (display.largest_window(*pid)) return 0;
    }
    std::fprintf(stderr, "valtrice_pointer: %s showed no such window in two minutes\n", argv[1]);
    return 1;
  }
  const auto area = display.largest_window(*pid);
  if (!area) {
    std::fprintf(stderr, "valtrice_pointer: %s has no window on the screen\n", argv[1]);
    return 1;
  }
  if (command == "minimum" && argc == 3) {
    if (display.resize_to_minimum(area->window)) return 0;
    std::fputs("valtrice_pointer: the window states no least size\n", stderr);
    return 1;
  }
  if (command == "size" && argc == 5) {
    const std::optional<int> width = number(argv[3]);
    const std::optional<int> height = number(argv[4]);
    if (!width || !height || *width <= 0 || *height <= 0) return usage();
    display.place(area->window, *width, *height);
    return 0;
  }
  if ((command != "move" && command != "click") || argc != 5) return usage();
  const std::optional<int> x = number(argv[3]);
  const std::optional<int> y = number(argv[4]);
  if (!x || !y || *y < 0) return usage();
  const int screen_x = area->x + (*x < 0 ? area->width + *x : *x);
  const int screen_y = area->y + area->height - *y;
  if (command == "move")
    display.move_pointer(screen_x, screen_y);
  else
    display.click(*area, screen_x, screen_y);
  return 0;
}
