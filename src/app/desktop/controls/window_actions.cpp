/*
 * Decides whether a view may react to the pointer, by its ancestry under the front overlay.
 */
#include "app/desktop/controls/window_actions.hpp"

namespace app::desktop {

bool hover_allowed(const platform::View* view, const WindowActions* actions) {
  if (!actions) return true;
  const platform::View* front = actions->topmost_overlay();
  if (!front) return true;
  return view->is_descendant_of(front);
}

}  // namespace app::desktop
