// The friends panel and its whisper conversations.
#include "app/desktop/app_delegate.hpp"

namespace app::desktop {

void AppDelegate::apply_whisper_event(chat::ChatEvent) {
  // Whispers come with the friends panel's conversations.
}

// Without the list view the online counts are left alone too, since the return comes before their
// update.
void AppDelegate::render_friends() {
  if (!state_->friends_list) return;
  // The list's rows come with the friends panel.
  update_friends_online_count();
}

void AppDelegate::update_friends_online_count() {
  AppDelegateState& s = *state_;
  // No friends are known until the friends panel keeps them.
  const int online = 0;
  if (s.friends_count) s.friends_count->set_text(QStringLiteral("%1 online").arg(online));
  // The badge stops at 99 while the label above is uncapped: a count of 120 would read "120
  // online" beside a badge of 99.
  if (s.friends_online_badge) s.friends_online_badge->set_text(QString::number(std::min(online, 99)));
}

// dismiss_transient_ui calls this whether or not the panel is open; the check here covers only
// views that do not exist, not a hidden panel.
void AppDelegate::close_friends() {
  const OverlayViews& o = state_->overlay(OverlayKind::Friends);
  if (!o.overlay || !o.dimmer || !o.modal) return;
  dismiss_overlay(OverlayKind::Friends, false);
}

void AppDelegate::open_conversation(const std::string&) {}

void AppDelegate::render_conversation() {}

void AppDelegate::slide_social_panel(int) {}

void AppDelegate::animate_social_group(int) {}

void AppDelegate::toggleFriends(platform::View*) {
  const OverlayViews& o = state_->overlay(OverlayKind::Friends);
  if (!o.overlay || !o.dimmer || !o.modal) return;
  // The panel's own state is tested before any_overlay_visible, because an open friends panel is a
  // visible overlay itself and the button could then not close it.
  if (!o.overlay->hidden()) {
    close_friends();
    return;
  }
  if (any_overlay_visible()) return;
  // Counts, track position and open conversation are all reset before the panel is presented, so
  // it opens at the track's origin with no conversation selected. An empty open_conversation also
  // keeps poll_client from rendering one when media arrives.
  render_friends();
  if (state_->friends_track) state_->friends_track->set_origin({0, 0});
  *state_->open_conversation.borrow_mut() = std::nullopt;
  present_overlay(OverlayKind::Friends, false);
}

void AppDelegate::closeFriends(platform::View*) { close_friends(); }

void AppDelegate::messageFriend(platform::View*) {}

void AppDelegate::toggleSocialGroup(platform::View*) {}

void AppDelegate::openWhisper(platform::View*) {}

void AppDelegate::closeConversation(platform::View*) {}

void AppDelegate::sendConversationMessage(platform::View*) {}

}  // namespace app::desktop
