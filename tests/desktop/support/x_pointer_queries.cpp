/*
 * Counts pointer queries by having the X server record the program's own requests. The constructor
 * sets up a recording of one client over two extra connections, one to control it and one to
 * receive the data. take() sends a marker on the application's connection and reads recorded data
 * until the marker shows up; XRecordSink::intercepted() runs inside that reading and raises the
 * counters. No thread or lock is involved.
 */
#include "x_pointer_queries.hpp"

// Qt before Xlib, whose macros (Bool, Status) Qt's headers refuse.
#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>

namespace desktop_test {
namespace {

// XInput 2's own pointer query (X_XIQueryPointer).
constexpr int kXIQueryPointer = 40;

// Null without a QGuiApplication or on a platform other than X11; the constructor and take() then
// give up.
xcb_connection_t* application_connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

}  // namespace

struct XRecordSink {
  // Called from XRecordProcessReplies with each recorded request.
  static void intercepted(XPointer closure, XRecordInterceptData* data) {
    auto* self = reinterpret_cast<XPointerQueries*>(closure);
    // The length is in units of four bytes, so one unit is enough to read both opcode bytes. Start
    // and end notices have another category and are skipped.
    if (data->category == XRecordFromClient && data->data_len > 0) {
      const unsigned char major = data->data[0];
      const unsigned char minor = data->data[1];
      if (major == X_QueryPointer || (major == self->xinput_opcode_ && minor == kXIQueryPointer)) ++self->queries_;
      if (major == X_NoOperation) ++self->markers_;
    }
    XRecordFreeData(data);
  }
};

XPointerQueries::XPointerQueries(std::uint32_t window) {
  if (!application_connection()) return;
  control_ = XOpenDisplay(nullptr);
  data_ = XOpenDisplay(nullptr);
  if (!control_ || !data_) return;
  int major = 0, minor = 0;
  if (!XRecordQueryVersion(control_, &major, &minor)) return;
  int event = 0, error = 0;
  // Extension opcodes are assigned by the server, so it is asked. No request byte equals -1, so
  // without XInput only core queries count.
  if (!XQueryExtension(control_, "XInputExtension", &xinput_opcode_, &event, &error)) xinput_opcode_ = -1;

  XRecordRange* ranges[3] = {XRecordAllocRange(), XRecordAllocRange(), XRecordAllocRange()};
  ranges[0]->core_requests = {X_QueryPointer, X_QueryPointer};
  ranges[1]->core_requests = {X_NoOperation, X_NoOperation};
  int count = 2;
  if (xinput_opcode_ > 0) {
    ranges[2]->ext_requests.ext_major = {static_cast<unsigned char>(xinput_opcode_),
                                         static_cast<unsigned char>(xinput_opcode_)};
    ranges[2]->ext_requests.ext_minor = {kXIQueryPointer, kXIQueryPointer};
    count = 3;
  }
  // Any resource of a client names that client here, so the window selects the whole connection
  // that made it.
  XRecordClientSpec client = window;
  context_ = XRecordCreateContext(control_, 0, &client, 1, ranges, count);
  for (XRecordRange* r : ranges) XFree(r);
  // The context must exist on the server before the other connection enables it.
  XSync(control_, False);
  if (context_ != 0 &&
      !XRecordEnableContextAsync(data_, context_, XRecordSink::intercepted, reinterpret_cast<XPointer>(this))) {
    XRecordFreeContext(control_, context_);
    context_ = 0;
  }
}

XPointerQueries::~XPointerQueries() {
  // Disabling has to go through the control connection, as the other one is taken up by the
  // recording. After an early return in the constructor there is only closing to do.
  if (context_ != 0) {
    XRecordDisableContext(control_, context_);
    XSync(control_, False);
    XRecordFreeContext(control_, context_);
  }
  if (data_) XCloseDisplay(data_);
  if (control_) XCloseDisplay(control_);
}

int XPointerQueries::take() {
  xcb_connection_t* c = application_connection();
  if (!watching() || !c) return -1;
  // The counter moves only while replies are processed below, so this number belongs to the marker
  // about to be sent.
  const int wanted = markers_ + 1;
  // The marker, then a round trip: the server has handled every request of
  // the program up to the marker once the reply is in.
  xcb_no_operation(c);
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (markers_ < wanted && std::chrono::steady_clock::now() < deadline) {
    XRecordProcessReplies(data_);
    if (markers_ >= wanted) break;
    // Sleeps until data arrives, at most 100 ms, so that the deadline is checked again even when
    // the server stays silent.
    pollfd fd{ConnectionNumber(data_), POLLIN, 0};
    ::poll(&fd, 1, 100);
  }
  if (markers_ < wanted) return -1;
  const int n = queries_;
  queries_ = 0;
  return n;
}

}  // namespace desktop_test
