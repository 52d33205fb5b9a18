/*
 * Creates and destroys the window's shared state where the types its header only forward-declares
 * are complete, as their unique_ptrs need.
 */
#include "app/desktop/shell/app_delegate_state.hpp"

#include "app/desktop/controls/field_editor.hpp"
#include "app/desktop/model/chat_window_model.hpp"

namespace app::desktop {

// owned_model is declared before model, so the reference binds to an existing object.
AppDelegateState::AppDelegateState() : owned_model(std::make_unique<ChatWindowModel>()), model(*owned_model) {}

AppDelegateState::~AppDelegateState() = default;

}  // namespace app::desktop
