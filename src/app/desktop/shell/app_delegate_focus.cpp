// Key focus: the window's, which the composer's border follows, and the text
// fields' delegate, where the join field's look and keys are the join
// dialog's and any other field's focus is the composer's border. The header
// and the composer themselves are the chat controller's.
#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/controls/modal_window.hpp"

namespace app::desktop {

void AppDelegate::window_did_become_key() { chat_.update_composer_focus_ring(state_->window.get()); }

void AppDelegate::window_did_resign_key() { chat_.set_composer_focused(false); }

void AppDelegate::text_did_begin_editing(platform::View* field) {
  if (!join_.editing_began(field)) chat_.set_composer_focused(true);
}

void AppDelegate::text_did_end_editing(platform::View* field) {
  if (!join_.editing_ended(field)) chat_.set_composer_focused(false);
}

void AppDelegate::text_did_change(platform::View* field) { join_.text_did_change(field); }

bool AppDelegate::control_text_command(platform::View* field, platform::TextCommand command) {
  return join_.text_command(field, command);
}

}  // namespace app::desktop
