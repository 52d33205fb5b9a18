// Applying the chat session's social and group events: public channel
// lists, friends, blocked accounts, group invitations, group details and
// group search results.
#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/model/chat_window_model.hpp"

namespace app::desktop {

bool AppDelegate::friends_panel_shown() const {
  const OverlayViews& o = overlays_.views(OverlayKind::Friends);
  return o.overlay && !o.overlay->hidden();
}

void AppDelegate::apply_social_changes(const SocialChanges& changes) { state_->changes.publish(changes); }

void AppDelegate::reset_group_state() {
  // Nothing redraws: the join list reads the groups afresh when it next
  // opens.
  (void)state_->model.social().reset_groups();
}

}  // namespace app::desktop
