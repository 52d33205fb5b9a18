#pragma once

// Counts the times this program asks its X server where the pointer is, as
// the server sees them: the RECORD extension hands a second connection a
// copy of each such request of the program's connection. Each one is a
// round trip to the display server, which a window should not need while
// the pointer rests.

#include <cstdint>

struct _XDisplay;

namespace desktop_test {

class XPointerQueries {
 public:
  // Watches the client that owns `window` (an X window of this program) on
  // the display named by DISPLAY; watching() is false when there is no
  // display or the server has no RECORD extension.
  explicit XPointerQueries(std::uint32_t window);
  ~XPointerQueries();
  XPointerQueries(const XPointerQueries&) = delete;
  XPointerQueries& operator=(const XPointerQueries&) = delete;

  bool watching() const { return context_ != 0; }

  // The pointer queries (core QueryPointer and XInput's XIQueryPointer) the
  // program sent since the last call, or since watching began. Every request
  // the program made before the call is counted: a marker request sent on
  // the program's own connection closes the count. -1 when nothing is
  // watched or the marker never came back. Main thread (it uses the
  // application's X connection).
  int take();

 private:
  friend struct XRecordSink;

  ::_XDisplay* control_ = nullptr;
  ::_XDisplay* data_ = nullptr;
  unsigned long context_ = 0;
  int xinput_opcode_ = -1;
  int queries_ = 0;
  int markers_ = 0;
};

}  // namespace desktop_test
