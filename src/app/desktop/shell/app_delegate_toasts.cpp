// The invitation cards' actions: the toast controller carries them out.
#include "app/desktop/shell/app_delegate.hpp"

namespace app::desktop {

void AppDelegate::acceptGroupInvitation(platform::View* sender) { toasts_.accept_invitation(sender); }

void AppDelegate::declineGroupInvitation(platform::View* sender) { toasts_.decline_invitation(sender); }

void AppDelegate::dismissGroupInvitation(platform::View* sender) { toasts_.dismiss_card(sender); }

}  // namespace app::desktop
