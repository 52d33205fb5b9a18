#include "app/desktop/controls/deferred_redraw.hpp"

#include <QTimer>

#include <utility>

namespace app::desktop {

bool DeferredRedraw::request() {
  if (requested_) return false;
  requested_ = true;
  QTimer::singleShot(0, &context_, [self = std::weak_ptr(self_)] {
    if (const auto alive = self.lock()) (*alive)->run();
  });
  return true;
}

void DeferredRedraw::run() {
  // Cleared first: what the redraw changes may ask for the next one.
  if (!std::exchange(requested_, false)) return;
  draw_();
}

}  // namespace app::desktop
