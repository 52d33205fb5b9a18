#include "x_display.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <thread>

#include "process_tree.hpp"

namespace process_harness {

namespace {

// A window that is gone makes requests about it fail; nothing more.
int ignore_errors(::Display*, XErrorEvent*) { return 0; }

}  // namespace

XDisplay::XDisplay() {
  display_ = XOpenDisplay(nullptr);
  if (!display_) return;
  XSetErrorHandler(ignore_errors);
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  XSync(display_, False);
}

XDisplay::~XDisplay() {
  if (display_) XCloseDisplay(display_);
}

std::optional<pid_t> XDisplay::window_pid(std::uint64_t window) {
  const Atom pid_atom = XInternAtom(display_, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<pid_t> pid;
  if (XGetWindowProperty(display_, static_cast<Window>(window), pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data && count == 1 && format == 32) {
    pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data) XFree(data);
  return pid;
}

namespace {

// True when `pid` is `root` or was started, at any depth, by `root`.
bool started_by(pid_t pid, pid_t root) {
  for (int depth = 0; pid > 1 && depth < 64; ++depth, pid = parent_of(pid))
    if (pid == root) return true;
  return false;
}

}  // namespace

std::optional<XDisplay::Mapped> XDisplay::wait_for_map(pid_t pid, std::chrono::milliseconds limit) {
  if (!display_) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type != MapNotify) continue;
      const auto when = std::chrono::steady_clock::now();
      if (const auto owner = window_pid(event.xmap.window); owner && started_by(*owner, pid))
        return Mapped{event.xmap.window, when};
    }
    pollfd ready{ConnectionNumber(display_), POLLIN, 0};
    ::poll(&ready, 1, 20);
  }
  return std::nullopt;
}

std::string XDisplay::window_title(std::uint64_t window) {
  if (!display_) return {};
  const Atom name = XInternAtom(display_, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display_, static_cast<Window>(window), name, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data && format == 8) {
    title.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data) XFree(data);
  return title;
}

std::optional<XDisplay::Mapped> XDisplay::wait_for_titled_map(pid_t pid, const std::string& title,
                                                              std::chrono::milliseconds limit) {
  if (!display_) return std::nullopt;
  // A window may be made again right after it first shows (Qt does so when
  // a view that draws with OpenGL is added), so the window counts once the
  // same one is seen twice, half a second apart.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::optional<Window> seen;
  while (std::chrono::steady_clock::now() < deadline) {
    std::optional<Window> found;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
      for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        const auto owner = window_pid(children[i]);
        if (owner && started_by(*owner, pid) && window_title(children[i]) == title) found = children[i];
      }
    }
    if (children) XFree(children);
    if (found && found == seen) return Mapped{*found, std::chrono::steady_clock::now()};
    seen = found;
    std::this_thread::sleep_for(std::chrono::milliseconds(found ? 500 : 100));
  }
  return std::nullopt;
}

std::optional<XDisplay::Area> XDisplay::largest_window(pid_t pid) {
  if (!display_) return std::nullopt;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return std::nullopt;
  std::optional<Area> largest;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    if (window_pid(children[i]) != pid) continue;
    const Area area{attributes.x, attributes.y, attributes.width, attributes.height, children[i]};
    if (!largest || area.width * area.height > largest->width * largest->height) largest = area;
  }
  if (children) XFree(children);
  return largest;
}

void XDisplay::request_close(std::uint64_t window) {
  if (!display_) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(window);
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, static_cast<Window>(window), False, NoEventMask, &event);
  XFlush(display_);
}

void XDisplay::move_pointer(int x, int y) {
  if (!display_) return;
  XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
  XSync(display_, False);
}

void XDisplay::click(const Area& area, int x, int y) {
  if (!display_) return;
  move_pointer(x, y);
  // The press and release go to the window as the server would send them;
  // its program takes them like any other (the display has no input
  // extension to make them for us).
  XEvent event{};
  event.xbutton.display = display_;
  event.xbutton.window = static_cast<Window>(area.window);
  event.xbutton.root = DefaultRootWindow(display_);
  event.xbutton.subwindow = None;
  event.xbutton.time = CurrentTime;
  event.xbutton.x = x - area.x;
  event.xbutton.y = y - area.y;
  event.xbutton.x_root = x;
  event.xbutton.y_root = y;
  event.xbutton.same_screen = True;
  event.xbutton.button = Button1;
  event.type = ButtonPress;
  event.xbutton.state = 0;
  XSendEvent(display_, event.xbutton.window, True, ButtonPressMask, &event);
  XSync(display_, False);
  event.type = ButtonRelease;
  event.xbutton.state = Button1Mask;
  XSendEvent(display_, event.xbutton.window, True, ButtonReleaseMask, &event);
  XSync(display_, False);
}

bool XDisplay::resize_to_minimum(std::uint64_t window) {
  if (!display_) return false;
  XSizeHints hints{};
  long supplied = 0;
  if (!XGetWMNormalHints(display_, static_cast<Window>(window), &hints, &supplied) || !(hints.flags & PMinSize))
    return false;
  XResizeWindow(display_, static_cast<Window>(window), static_cast<unsigned>(hints.min_width),
                static_cast<unsigned>(hints.min_height));
  XSync(display_, False);
  return true;
}

void XDisplay::place(std::uint64_t window, int width, int height) {
  if (!display_ || width <= 0 || height <= 0) return;
  XMoveResizeWindow(display_, static_cast<Window>(window), 0, 0, static_cast<unsigned>(width),
                    static_cast<unsigned>(height));
  XSync(display_, False);
}

}  // namespace process_harness
