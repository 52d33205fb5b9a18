// What the window does around its modal panels: the panels themselves, with
// their halo and closing, are the overlay controller's.
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/controls/builders.hpp"
#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/controls/modal_window.hpp"
#include "app/platform/animation.hpp"

namespace app::desktop {

using platform::View;

void AppDelegate::overlays_all_closed() {
  if (PumpTimer* pump = state_->poll_timer.get()) pump->wake();
}

View* AppDelegate::topmost_overlay() const { return overlays_.topmost(); }

}  // namespace app::desktop
