/*
 * Writes timestamped launch marks to standard output, the last of them from an event filter that
 * waits for the window's first expose event and then removes itself.
 */
#include "app/desktop/shell/startup_trace.hpp"

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>

#include <fmt/core.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace app::desktop {
namespace {

bool tracing() {
  // Read once, at the first call; a variable set to nothing still counts as on.
  static const bool on = std::getenv("VALTRICE_STARTUP_TRACE") != nullptr;
  return on;
}

class FirstExpose : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose) {
      startup_mark("first expose");
      watched->removeEventFilter(this);
      // Deferred, since this object's own eventFilter is still running.
      deleteLater();
    }
    return false;
  }
};

}  // namespace

void startup_mark(std::string_view step) {
  if (!tracing()) return;
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  fmt::print(stdout, "valtrice start-up: {} {}\n", step, ns);
  // Into a pipe, stdout is buffered in blocks, so the line would otherwise arrive late.
  std::fflush(stdout);
}

void mark_first_expose(QWidget* window) {
  // The handle is null until the native window exists, so a call before that marks nothing.
  if (!tracing() || window == nullptr || window->windowHandle() == nullptr) return;
  window->windowHandle()->installEventFilter(new FirstExpose(window));
}

}  // namespace app::desktop
