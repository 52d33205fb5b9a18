// The channel tabs' buttons' targets; switching and closing, with the
// cross-fade, are the chat controller's.
#include "app/desktop/shell/app_delegate.hpp"

namespace app::desktop {

void AppDelegate::selectChannelTab(platform::View* sender) { chat_.select_tab(sender); }

void AppDelegate::closeChannelTab(platform::View* sender) { chat_.close_tab(sender); }

}  // namespace app::desktop
