// The join dialog's actions, the join controller's, and the tab switch's
// cross-fade it asks for.
#include "app/desktop/shell/app_delegate.hpp"

namespace app::desktop {

void AppDelegate::cross_fade_tabs(const std::function<void()>& change) { chat_.cross_fade_tabs(change); }

void AppDelegate::closeJoinChannel(platform::View*) { join_.close_join_channel(); }

void AppDelegate::confirmJoin(platform::View*) { join_.confirm_join(); }

void AppDelegate::selectJoinRow(platform::View* sender) { join_.select_join_row(sender); }

void AppDelegate::controlTextDidBeginEditing(platform::View* sender) {
  if (!join_.editing_began(sender)) chat_.set_composer_focused(true);
}

void AppDelegate::controlTextDidEndEditing(platform::View* sender) {
  if (!join_.editing_ended(sender)) chat_.set_composer_focused(false);
}

void AppDelegate::controlTextDidChange(platform::View* sender) { join_.text_did_change(sender); }

bool AppDelegate::control_text_command(platform::View* field, platform::TextCommand command) {
  return join_.text_command(field, command);
}

}  // namespace app::desktop
