/*
 * Keeps the layer's widget mask equal to the union of its visible child widgets' rectangles.
 * Children coming and going and the layer's own resizing arrive in event(); a child's moves,
 * resizes, shows and hides arrive through the filter installed on it when it is added. Both paths
 * end in update_mask, which rebuilds the region from nothing.
 */
#include "app/desktop/controls/pass_through_view.hpp"

#include <QChildEvent>
#include <QRegion>

namespace app::desktop {

PassThroughView::PassThroughView(platform::Rect frame, std::function<void()> resized)
    : platform::View(frame), resized_(std::move(resized)) {
  update_mask();
}

void PassThroughView::frame_did_change() {
  if (resized_) resized_();
}

bool PassThroughView::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildAdded:
      if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
        child->installEventFilter(this);
      update_mask();
      break;
    case QEvent::ChildRemoved: update_mask(); break;
    case QEvent::Resize: update_mask(); break;
    default: break;
  }
  return platform::View::event(event);
}

bool PassThroughView::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
      // The filter is not taken off a child that leaves, so one that now has another parent is
      // ignored here.
      if (watched->parent() == this) update_mask();
      break;
    default: break;
  }
  return platform::View::eventFilter(watched, event);
}

void PassThroughView::update_mask() {
  QRegion region;
  for (QObject* o : children()) {
    auto* w = qobject_cast<QWidget*>(o);
    // isHidden rather than isVisible: a card counts even while the layer itself is not on screen.
    if (w && !w->isHidden()) region += w->geometry();
  }
  // An empty mask would mean no mask at all, so without cards the layer
  // simply takes no pointer events.
  setAttribute(Qt::WA_TransparentForMouseEvents, region.isEmpty());
  if (region.isEmpty())
    clearMask();
  else
    setMask(region);
}

}  // namespace app::desktop
