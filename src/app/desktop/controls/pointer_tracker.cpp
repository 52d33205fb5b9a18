/*
 * Listens to one QWindow without consuming anything: the filter returns false on every path.
 * Enter, mouse and wheel events set position_, a leave clears it, keys leave it as it was, and
 * other events return before on_input_.
 */
#include "app/desktop/controls/pointer_tracker.hpp"

#include <QEnterEvent>
#include <QEvent>
#include <QMouseEvent>

#include <utility>

namespace app::desktop {

PointerTracker::PointerTracker(QWindow* window, std::function<void()> on_input)
    : QObject(window), window_(window), on_input_(std::move(on_input)) {
  window->installEventFilter(this);
}

PointerTracker::~PointerTracker() {
  // The tracker is the window's child; when the window's destruction deletes it, window_ is
  // already null.
  if (window_) window_->removeEventFilter(this);
}

bool PointerTracker::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return false;
  switch (event->type()) {
    case QEvent::Enter: position_ = static_cast<QEnterEvent*>(event)->globalPosition(); break;
    case QEvent::Leave: position_.reset(); break;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel: position_ = static_cast<QSinglePointEvent*>(event)->globalPosition(); break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: break;
    default: return false;
  }
  if (on_input_) on_input_();
  return false;
}

}  // namespace app::desktop
