// Applying the chat session's events to the window's chat data: joins and
// their failures, member lists, member lines and messages.
#include <chrono>

#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/model/join_rules.hpp"
#include "app/desktop/settings/settings.hpp"

namespace app::desktop {

void AppDelegate::apply_chat_event(chat::ChatEvent event) {
  using E = chat::ChatEvent;
  if (const auto* joined = event.as<E::ChannelJoined>()) {
    const std::string time = format_receive_time();
    const std::string title = channel_title(joined->channel);
    const bool past_limit = [&] {
      const auto tabs = state_->tabs.borrow();
      return !repeats_joined_tab(*tabs, *joined) && join::join_answer_past_limit(*tabs);
    }();
    if (past_limit) {
      refuse_extra_channel(*joined, title);
      return;
    }
    JoinedOutcome out;
    {
      auto tabs = state_->tabs.borrow_mut();
      auto pending = state_->pending_joins.borrow_mut();
      out = apply_channel_joined(*tabs, state_->current_tab, *pending, *joined, title, time);
    }
    if (out.line_tab == state_->current_tab) render_transcript(true);
    render_channel_tabs();
    update_channel_header();
    reload_roster();
    update_channel_header_image();
  } else if (const auto* failed = event.as<E::JoinFailed>()) {
    handle_join_failure(failed->channel, failed->reason);
  } else if (auto* roster = std::get_if<E::Roster>(&event.value)) {
    // Only the newest list of a channel waits; the table changes when the
    // flush runs, so a burst of lists touches no view.
    const double interval =
        state_->roster_updates.borrow_mut()->store(std::move(*roster), std::chrono::steady_clock::now());
    schedule_roster_flush(interval);
  } else if (const auto* came = event.as<E::MemberJoined>()) {
    append_transcript_entry(came->index,
                            TranscriptBody::Membership{came->user.visible_name() + " joined the channel."});
  } else if (const auto* went = event.as<E::MemberLeft>()) {
    append_transcript_entry(went->index, TranscriptBody::Membership{went->user.visible_name() + " left the channel."});
  } else if (auto* message = std::get_if<E::Message>(&event.value)) {
    const std::uint8_t index = message->index;
    append_transcript_entry(index, TranscriptBody::Chat{std::move(message->text), std::move(message->author)});
  } else if (event.as<E::Idle>()) {
    return;
  } else if (event.as<E::Whisper>() || event.as<E::WhisperFailed>()) {
    apply_whisper_event(std::move(event));
  } else if (auto* friends = std::get_if<E::Friends>(&event.value)) {
    apply_friends_event(std::move(friends->friends));
  } else {
    apply_social_event(std::move(event));
  }
}

void AppDelegate::remove_pending_join(const chat::ChatChannel& channel) {
  app::desktop::remove_pending_join(*state_->pending_joins.borrow_mut(), channel);
}

void AppDelegate::handle_join_failure(const std::optional<chat::ChatChannel>& channel,
                                      std::optional<std::uint16_t> reason) {
  const std::string time = format_receive_time();
  JoinFailureOutcome out;
  {
    auto tabs = state_->tabs.borrow_mut();
    auto pending = state_->pending_joins.borrow_mut();
    out = apply_join_failure(*tabs, state_->current_tab, *pending, channel, reason, time);
  }
  if (out.removed) save_open_channels();
  redraw_channel_views();
}

void AppDelegate::expire_pending_joins() {
  std::vector<PendingJoin> expired =
      take_expired_joins(*state_->pending_joins.borrow_mut(), std::chrono::steady_clock::now());
  for (const PendingJoin& join : expired) handle_join_failure(join.channel, std::nullopt);
}

void AppDelegate::expect_waiting_joins() {
  auto pending = state_->pending_joins.borrow_mut();
  app::desktop::expect_waiting_joins(*pending, *state_->tabs.borrow(), std::chrono::steady_clock::now());
}

void AppDelegate::reset_chat_state() {
  AppDelegateState& s = *state_;
  if (s.roster_flush_timer) s.roster_flush_timer->stop();
  s.roster_updates.borrow_mut()->reset();
  s.roster_flush_deferred_since.reset();
  s.roster_filter.borrow_mut()->clear();
  // A join asked for in the last session must not expire into the tabs of
  // this one.
  s.pending_joins.borrow_mut()->clear();
  stop_text_fades();
  *s.tabs.borrow_mut() = restore_open_channels(defaults_, format_receive_time());
  s.current_tab = 0;
  reset_group_state();
}

void AppDelegate::forget_session_lists() {
  const bool panel_shown = friends_panel_shown();
  apply_social_changes(state_->social.forget_session_lists());
  // A hidden list is emptied too, so nothing of the last session waits in
  // it.
  if (!panel_shown) render_friends();
}

void AppDelegate::refuse_extra_channel(const chat::ChatEvent::ChannelJoined& joined, const std::string& title) {
  AppDelegateState& s = *state_;
  remove_pending_join(joined.channel);
  // The server holds the channel: it is left again unless a tab still
  // counts the slot as its own.
  bool slot_in_use = false;
  for (const ChannelTab& tab : *s.tabs.borrow()) slot_in_use = slot_in_use || tab.slot == joined.index;
  if (!slot_in_use) send_command(connection::ClientCommand::LeaveChannel{joined.index});
  append_transcript_entry(std::nullopt,
                          TranscriptBody::Error{"Could not open " + title + ". " + join::tab_limit_text()});
}

}  // namespace app::desktop
