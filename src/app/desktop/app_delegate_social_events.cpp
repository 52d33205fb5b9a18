// Applying the chat session's social and group events: public channel
// lists, friends, blocked accounts, group invitations, group details and
// group search results.
#include "app/desktop/app_delegate.hpp"

namespace app::desktop {

void AppDelegate::apply_social_event(chat::ChatEvent) {
  // The friends list, the blocked accounts, the join dialog's lists and the
  // invitation cards follow these events once those panels keep them.
}

}  // namespace app::desktop
