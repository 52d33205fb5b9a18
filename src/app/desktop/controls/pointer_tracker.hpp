#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWindow>

#include <functional>
#include <optional>

namespace app::desktop {

// Follows the pointer from the window's own pointer events, which the
// platform sends only when something happens, so nothing has to ask the
// display server where the pointer is. Every input event of the window
// (pointer, wheel, keys) calls `on_input` after the position is updated:
// the event pump wakes for it. Main thread.
class PointerTracker : public QObject {
 public:
  PointerTracker(QWindow* window, std::function<void()> on_input);
  ~PointerTracker() override;

  // Where the pointer last was in global coordinates; none while it is
  // outside the window (or has not entered it yet).
  std::optional<QPointF> position() const { return position_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWindow> window_;
  std::function<void()> on_input_;
  std::optional<QPointF> position_;
};

}  // namespace app::desktop
