#include "app/desktop/shell/app_delegate_state.hpp"

#include "app/desktop/controls/field_editor.hpp"
#include "app/desktop/model/chat_window_model.hpp"

namespace app::desktop {

AppDelegateState::AppDelegateState()
    : owned_model(std::make_unique<ChatWindowModel>()),
      model(*owned_model),
      tabs(model.tabs_cell()),
      roster_filter(model.roster_filter_cell()),
      friends(model.social().friends()),
      conversations(model.social().conversations()),
      conversation_partners(model.social().conversation_partners()),
      blocked_accounts(model.social().blocked_accounts()) {}

AppDelegateState::~AppDelegateState() = default;

}  // namespace app::desktop
