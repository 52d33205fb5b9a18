// The window's key focus, which the composer's border follows; the header
// and the composer are the chat controller's.
#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/controls/modal_window.hpp"

namespace app::desktop {

void AppDelegate::window_did_become_key() { chat_.update_composer_focus_ring(state_->window.get()); }

void AppDelegate::window_did_resign_key() { chat_.set_composer_focused(false); }

}  // namespace app::desktop
