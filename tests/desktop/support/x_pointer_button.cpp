#include "x_pointer_button.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace desktop_test {

bool x_pointer_button(bool down) {
  // A connection of its own, kept for the test's life: the server sends
  // the event to the program's windows as it would a mouse's.
  static Display* const display = XOpenDisplay(nullptr);
  if (!display) return false;
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) return false;
  XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
  XSync(display, False);
  return true;
}

}  // namespace desktop_test
