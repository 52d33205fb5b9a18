// The chat session's events on the delegate: each goes to the model, whose
// change records reach the areas through the dispatcher.
#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/model/chat_window_model.hpp"

namespace app::desktop {

void AppDelegate::apply_chat_event(chat::ChatEvent event) {
  // Only a conversation on screen reads its lines as they come.
  state_->model.set_friends_panel_shown(social_.panel_shown());
  state_->changes.publish(state_->model.apply(std::move(event), format_receive_time()));
}

}  // namespace app::desktop
