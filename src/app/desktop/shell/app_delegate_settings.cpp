// The settings panel's actions: the settings controller's.
#include "app/desktop/shell/app_delegate.hpp"

namespace app::desktop {

using platform::View;

void AppDelegate::closeSettings(View*) { settings_.close_settings(); }

void AppDelegate::selectSettingsPage(View* sender) {
  // The sender's tag picks the page; with no sender nothing is called and the page stays as it
  // was, where toggleSocialGroup would pass -1.
  if (sender) settings_.select_page(sender->tag());
}

void AppDelegate::toggleChatSetting(View* sender) { settings_.toggle_chat_setting(sender); }

void AppDelegate::selectSettingsBackground(View* sender) { settings_.select_settings_background(sender); }

}  // namespace app::desktop
