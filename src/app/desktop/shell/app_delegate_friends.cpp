// The friends panel's actions: the social controller carries them out.
#include "app/desktop/shell/app_delegate.hpp"

namespace app::desktop {

void AppDelegate::toggleFriends(platform::View*) { social_.toggle_friends(); }

void AppDelegate::closeFriends(platform::View*) { social_.close_friends(); }

void AppDelegate::toggleSocialGroup(platform::View* sender) {
  // Without a sender the group's tag is passed as -1, so the controller is still called and must
  // cope with a number that came from no button.
  social_.toggle_social_group(sender ? sender->tag() : -1);
}

// The sender goes on unchecked, so a null one reaches the controller.
void AppDelegate::openWhisper(platform::View* sender) { social_.open_whisper(sender); }

void AppDelegate::messageFriend(platform::View* sender) { social_.message_friend(sender); }

void AppDelegate::closeConversation(platform::View*) { social_.close_conversation(); }

void AppDelegate::sendConversationMessage(platform::View*) { social_.send_conversation_message(); }

}  // namespace app::desktop
