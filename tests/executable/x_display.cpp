/*
 * Acts as an ordinary Xlib client to find a program's windows, wait for them, send them input and
 * read pixels off the screen. Searches start at the root window's children and go through
 * client_of to the window that names a process, so framed and unframed windows are treated alike.
 * wait_for_map consumes the event queue that the constructor's selection fills, while the other
 * searches ask the server for its present state. The methods share one connection, and without it
 * they return an empty result or do nothing. Windows may vanish between two requests, so failed
 * requests count as "not found".
 */
#include "x_display.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <thread>
#include <vector>

#include "process_tree.hpp"

namespace process_harness {

namespace {

// A window that is gone makes requests about it fail; nothing more.
int ignore_errors(::Display*, XErrorEvent*) { return 0; }

}  // namespace

XDisplay::XDisplay() {
  display_ = XOpenDisplay(nullptr);
  if (!display_) return;
  // Xlib's default handler ends the process on a protocol error. The handler belongs to the whole
  // process, not to this connection, and the destructor leaves it in place.
  XSetErrorHandler(ignore_errors);
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  // Waits until the server has taken the selection, so a window mapped after the constructor
  // returns is reported. False keeps the events already queued.
  XSync(display_, False);
}

XDisplay::~XDisplay() {
  if (display_) XCloseDisplay(display_);
}

namespace {

// Asks for a single CARDINAL item. A missing property, one of another type or a vanished window
// all give nullopt.
std::optional<pid_t> pid_of(::Display* display, Window window) {
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<pid_t> pid;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data && count == 1 && format == 32) {
    // Xlib hands out format 32 items as longs, even where a long has 64 bits, so the data must be
    // read as unsigned long and not as a 32-bit integer.
    pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
  }
  // Stands outside the test above because Xlib may allocate data even when the count is zero.
  if (data) XFree(data);
  return pid;
}

// The window a program drew in the top-level window `window`: that window
// when it names its process, else the first window inside it that does, as
// a window manager's frame holds the program's window; None when there is
// none.
Window client_of(::Display* display, Window window, int depth = 0) {
  if (pid_of(display, window)) return window;
  // Depth 0 is the window itself, so children and grandchildren are still asked for a pid, but
  // nothing below them.
  if (depth >= 2) return None;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  Window client = None;
  if (XQueryTree(display, window, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && client == None; ++i) client = client_of(display, children[i], depth + 1);
  }
  if (children) XFree(children);
  return client;
}

// The programs' windows on the screen, each with where it lies, whether
// or not a window manager frames them.
struct Shown {
  Window window;
  XWindowAttributes attributes;
  // Kept apart from the attributes, whose x and y are relative to the parent, which may be a
  // frame.
  int x, y;  // on the screen
};
std::vector<Shown> shown_windows(::Display* display) {
  std::vector<Shown> shown;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return shown;
  for (unsigned int i = 0; i < count; ++i) {
    const Window client = client_of(display, children[i]);
    Shown one{client, {}, 0, 0};
    // IsViewable means that the window and its ancestors are mapped, so a window inside an
    // unmapped frame is left out.
    if (client == None || !XGetWindowAttributes(display, client, &one.attributes) ||
        one.attributes.map_state != IsViewable)
      continue;
    Window child = None;
    if (!XTranslateCoordinates(display, client, DefaultRootWindow(display), 0, 0, &one.x, &one.y, &child)) continue;
    shown.push_back(one);
  }
  if (children) XFree(children);
  return shown;
}

}  // namespace

std::optional<pid_t> XDisplay::window_pid(std::uint64_t window) {
  if (!display_) return std::nullopt;
  return pid_of(display_, static_cast<Window>(window));
}

namespace {

// True when `pid` is `root` or was started, at any depth, by `root`.
bool started_by(pid_t pid, pid_t root) {
  // Walks from the process towards its ancestors: with 300 started by 200 and 200 by 100, root 100
  // matches on the third pass. The walk stops at pid 1 or below, and the bound of 64 ends it even
  // if reused pids were to form a loop.
  for (int depth = 0; pid > 1 && depth < 64; ++depth, pid = parent_of(pid))
    if (pid == root) return true;
  return false;
}

}  // namespace

// A window mapped since the constructor ran also counts if its event is still queued. Events read
// here are gone for later calls; those behind the match stay queued. A limit of zero returns
// nullopt without looking at the queue.
std::optional<XDisplay::Mapped> XDisplay::wait_for_map(pid_t pid, std::chrono::milliseconds limit) {
  if (!display_) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // The queue must be empty before poll: the requests made by client_of can pull events off the
    // socket into Xlib's queue, where poll would not notice them.
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type != MapNotify) continue;
      // Taken before the queries below, so that their round trips don't add to the measured time.
      const auto when = std::chrono::steady_clock::now();
      const Window client = client_of(display_, event.xmap.window);
      if (const auto owner = window_pid(client); client != None && owner && started_by(*owner, pid))
        return Mapped{client, when};
    }
    // Sleeps until the server sends something, but for 20 ms at most, so the deadline is checked
    // again on a silent connection.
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
  // The length counts 32-bit units, so 1024 reads up to 4096 bytes and a longer title is cut
  // there. A property not of type UTF8_STRING yields no bytes and thus an empty title.
  if (XGetWindowProperty(display_, static_cast<Window>(window), name, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data && format == 8) {
    title.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data) XFree(data);
  return title;
}

// The limit must exceed the half second between two sightings: a window first seen after 300 ms is
// returned after about 800 ms, and a limit of 400 ms can't succeed. The time returned is that of
// the second sighting.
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
    for (const Shown& one : shown_windows(display_)) {
      const auto owner = window_pid(one.window);
      if (!found && owner && started_by(*owner, pid) && window_title(one.window) == title) found = one.window;
    }
    // Two empty optionals compare equal, hence the separate test of found.
    if (found && found == seen) return Mapped{*found, std::chrono::steady_clock::now()};
    // Also forgets the window when this look found none, so the two sightings must follow each
    // other directly.
    seen = found;
    std::this_thread::sleep_for(std::chrono::milliseconds(found ? 500 : 100));
  }
  return std::nullopt;
}

// Matches the pid exactly; unlike the two waits, it doesn't count windows of processes that `pid`
// started. Of equally large windows the first one stays.
std::optional<XDisplay::Area> XDisplay::largest_window(pid_t pid) {
  if (!display_) return std::nullopt;
  std::optional<Area> largest;
  for (const Shown& one : shown_windows(display_)) {
    if (window_pid(one.window) != pid) continue;
    const Area area{one.x, one.y, one.attributes.width, one.attributes.height, one.window};
    if (!largest || area.width * area.height > largest->width * largest->height) largest = area;
  }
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
  // With an empty event mask the server delivers the message to the client that created the
  // window. Nothing here waits for the window to close.
  XSendEvent(display_, static_cast<Window>(window), False, NoEventMask, &event);
  XFlush(display_);
}

void XDisplay::move_pointer(int x, int y) {
  if (!display_) return;
  // Without a source window the coordinates are absolute positions in the root window.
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
  // The window expects coordinates from its own corner: a click at 130 on an area starting at 100
  // becomes 30. The area must therefore still match where the window lies.
  event.xbutton.x = x - area.x;
  event.xbutton.y = y - area.y;
  event.xbutton.x_root = x;
  event.xbutton.y_root = y;
  event.xbutton.same_screen = True;
  event.xbutton.button = Button1;
  event.type = ButtonPress;
  // The state holds the buttons down just before the event: none for the press, the left one for
  // the release.
  event.xbutton.state = 0;
  XSendEvent(display_, event.xbutton.window, True, ButtonPressMask, &event);
  XSync(display_, False);
  event.type = ButtonRelease;
  event.xbutton.state = Button1Mask;
  XSendEvent(display_, event.xbutton.window, True, ButtonReleaseMask, &event);
  XSync(display_, False);
}

int XDisplay::count_colour(int x, int y, int width, int height, std::uint32_t rgb, int tolerance) {
  if (!display_ || width <= 0 || height <= 0) return 0;
  // The rectangle must lie wholly on the screen; otherwise the request fails and the count is 0.
  XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return 0;
  // A channel of a pixel, 0 to 255, whatever the visual's masks.
  const auto channel = [](unsigned long pixel, unsigned long mask) {
    // A zero mask would keep the loop below from ending.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const unsigned long top = mask >> shift;
    // Scales to 255 whatever the channel's width: with mask 0xF800 the shift is 11 and top is 31,
    // so a raw 16 becomes 16 * 255 / 31 = 131.
    return static_cast<int>(((pixel & mask) >> shift) * 255 / top);
  };
  const auto near = [&](int value, int wanted) { return value >= wanted - tolerance && value <= wanted + tolerance; };
  int count = 0;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const unsigned long pixel = XGetPixel(image, column, row);
      if (near(channel(pixel, image->red_mask), int((rgb >> 16) & 0xFF)) &&
          near(channel(pixel, image->green_mask), int((rgb >> 8) & 0xFF)) &&
          near(channel(pixel, image->blue_mask), int(rgb & 0xFF)))
        ++count;
    }
  }
  XDestroyImage(image);
  return count;
}

void XDisplay::raise(std::uint64_t window) {
  if (!display_) return;
  XRaiseWindow(display_, static_cast<Window>(window));
  // Once this returns the server has restacked the windows, but the program may still have to
  // repaint what was uncovered.
  XSync(display_, False);
}

void XDisplay::give_focus(std::uint64_t window) {
  if (!display_) return;
  // If the window later stops being viewable, the focus falls back to the window under the
  // pointer. A window not viewable now makes the request fail silently.
  XSetInputFocus(display_, static_cast<Window>(window), RevertToPointerRoot, CurrentTime);
  XSync(display_, False);
}

bool XDisplay::resize_to_minimum(std::uint64_t window) {
  if (!display_) return false;
  XSizeHints hints{};
  long supplied = 0;
  // The hints may exist without a minimum size, so the flag is checked before min_width and
  // min_height are used.
  if (!XGetWMNormalHints(display_, static_cast<Window>(window), &hints, &supplied) || !(hints.flags & PMinSize))
    return false;
  XResizeWindow(display_, static_cast<Window>(window), static_cast<unsigned>(hints.min_width),
                static_cast<unsigned>(hints.min_height));
  XSync(display_, False);
  return true;
}

void XDisplay::place(std::uint64_t window, int width, int height) {
  // X rejects a zero size, and a negative one would turn into a huge unsigned number.
  if (!display_ || width <= 0 || height <= 0) return;
  XMoveResizeWindow(display_, static_cast<Window>(window), 0, 0, static_cast<unsigned>(width),
                    static_cast<unsigned>(height));
  XSync(display_, False);
}

}  // namespace process_harness
