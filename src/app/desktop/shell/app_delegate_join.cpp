// The text fields' delegate, which spans the join field and the composer's
// border, and the tab switch's cross-fade the join dialog asks for.
#include "app/desktop/shell/app_delegate.hpp"

namespace app::desktop {

void AppDelegate::cross_fade_tabs(const std::function<void()>& change) { chat_.cross_fade_tabs(change); }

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
