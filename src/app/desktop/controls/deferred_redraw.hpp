#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace app::desktop {

// An area's redraw, done once for everything that changed it in one turn
// of the event loop. A change asks for it; the event pump runs it once the
// tick's events are all applied, and one asked for outside a tick runs on
// the next turn of the event loop, before the window paints. What there is
// to draw is the area's to keep; the redraw reads it. Main thread only.
class DeferredRedraw {
 public:
  // The posted run goes with `context`, and with this: none runs once
  // either is gone.
  DeferredRedraw(QObject& context, std::function<void()> draw) : context_(context), draw_(std::move(draw)) {}
  DeferredRedraw(const DeferredRedraw&) = delete;
  DeferredRedraw& operator=(const DeferredRedraw&) = delete;

  // Asks for the redraw; true when nothing asked for it since it last ran.
  bool request();
  bool requested() const { return requested_; }
  // Runs the redraw now when it was asked for; a posted run then finds
  // nothing to do.
  void run();

 private:
  QObject& context_;
  std::function<void()> draw_;
  bool requested_ = false;
  std::shared_ptr<DeferredRedraw*> self_ = std::make_shared<DeferredRedraw*>(this);
};

}  // namespace app::desktop
