// Applying the chat session's events to the window's chat data: joins and
// their failures, member lists, member lines and messages.
#include <chrono>

#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/store/settings.hpp"

namespace app::desktop {

void AppDelegate::apply_chat_event(chat::ChatEvent event) {
  // Only a conversation on screen reads its lines as they come.
  state_->model.set_friends_panel_shown(social_.panel_shown());
  state_->changes.publish(state_->model.apply(std::move(event), format_receive_time()));
}

void AppDelegate::handle_join_failure(const std::optional<chat::ChatChannel>& channel,
                                      std::optional<std::uint16_t> reason) {
  apply_window_changes(state_->model.apply_join_failure(channel, reason, format_receive_time()));
}

void AppDelegate::expire_pending_joins() {
  for (const PendingJoin& join : state_->model.take_expired_joins(std::chrono::steady_clock::now()))
    handle_join_failure(join.channel, std::nullopt);
}

void AppDelegate::expect_waiting_joins() { state_->model.expect_waiting_joins(std::chrono::steady_clock::now()); }

void AppDelegate::reset_chat_state() {
  AppDelegateState& s = *state_;
  roster_.cancel_roster_flush();
  stop_text_fades();
  s.model.reset(restore_open_channels(defaults_, format_receive_time()));
  social_.reset_group_state();
}

void AppDelegate::forget_session_lists() { social_.forget_session_lists(); }

}  // namespace app::desktop
