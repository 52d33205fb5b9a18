#pragma once

// The X display a program under test draws on, at the level of its
// top-level windows: when one is mapped, and asking one to close as a
// window manager's close button does.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

struct _XDisplay;

namespace process_harness {

class XDisplay {
 public:
  // Opens the display named by DISPLAY and starts watching the root
  // window's children; opened() is false without a display.
  XDisplay();
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  bool opened() const { return display_ != nullptr; }

  struct Mapped {
    std::uint64_t window = 0;
    std::chrono::steady_clock::time_point when;
  };
  // Waits at most `limit` for a top-level window of process `pid`, or of a
  // process it started, to be mapped (a window names its process in
  // _NET_WM_PID).
  std::optional<Mapped> wait_for_map(pid_t pid, std::chrono::milliseconds limit);
  struct Area {
    int x = 0, y = 0, width = 0, height = 0;
    std::uint64_t window = 0;
  };
  // Where the largest viewable top-level window of process `pid` lies on
  // the screen, if it has one.
  std::optional<Area> largest_window(pid_t pid);
  // Sends the window WM_DELETE_WINDOW, as a close button does.
  void request_close(std::uint64_t window);
  // The process that says it drew the window, if the window still exists.
  std::optional<pid_t> window_pid(std::uint64_t window);
  // The window's title (_NET_WM_NAME), empty when it has none.
  std::string window_title(std::uint64_t window);
  // Waits at most `limit` for a window titled `title` of process `pid` or
  // of a process it started to be on the screen and stay.
  std::optional<Mapped> wait_for_titled_map(pid_t pid, const std::string& title, std::chrono::milliseconds limit);

  // The pointer to (x, y) of the screen, moving there as a mouse does (the
  // windows it crosses see it come and go).
  void move_pointer(int x, int y);
  // A left click at (x, y) of the screen on the window of `area`: the
  // pointer moves there, then the button goes down and up.
  void click(const Area& area, int x, int y);
  // Puts the window above the others, as a click on it would with a window
  // manager: what it shows can then be read off the screen.
  void raise(std::uint64_t window);
  // Gives the keyboard to the window, as a click on it would with a window
  // manager; the window that had it loses it.
  void give_focus(std::uint64_t window);
  // Resizes the window to the least size its program allows it; false when
  // the program states none.
  bool resize_to_minimum(std::uint64_t window);
  // How many pixels of the screen's rectangle (x, y, width, height, y
  // downwards) have the colour `rgb` (0xRRGGBB), give or take `tolerance`
  // in each channel: whether a text is drawn in its colour there, in
  // whatever font.
  int count_colour(int x, int y, int width, int height, std::uint32_t rgb, int tolerance);
  // Moves the window to the screen's top-left corner and makes it `width`
  // by `height` (menu bar included), as a window manager maximising it on a
  // screen of that size would; the window's least size still holds.
  void place(std::uint64_t window, int width, int height);

 private:
  ::_XDisplay* display_ = nullptr;
};

}  // namespace process_harness
