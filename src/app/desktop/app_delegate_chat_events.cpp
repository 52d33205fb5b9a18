// Applying the chat session's events to the window's chat data.
#include "app/desktop/app_delegate.hpp"
#include "app/desktop/settings.hpp"

namespace app::desktop {

void AppDelegate::apply_chat_event(chat::ChatEvent) {
  // Channels, members, messages, whispers, friends and groups are applied
  // by the chat window, which is built on top of this shell; until then the
  // window keeps showing what it had.
}

void AppDelegate::reset_chat_state() {
  AppDelegateState& s = *state_;
  const std::string now = s.time_formatter.format(QTime::currentTime());
  *s.tabs.borrow_mut() = restore_open_channels(defaults_, now);
  s.current_tab = 0;
  s.pending_joins.borrow_mut()->clear();
  s.roster_filter.borrow_mut()->clear();
}

}  // namespace app::desktop
