#pragma once

#include <cstdint>

#include "app/platform/animation.hpp"
#include "app/platform/view.hpp"

namespace app::desktop {

class AppDelegate;
struct AppDelegateState;

// Takes the help bubble on screen, if any, off the panel.
void remove_help_bubble(AppDelegateState& state);

// Swaps the settings pages only when no later page switch started since:
// every page but the new one ends hidden.
platform::Completion swap_settings_page_block(AppDelegate* delegate, platform::View* old_page, platform::View* new_page,
                                              std::uint64_t generation);

}  // namespace app::desktop
