// Applying the chat session's events to the window's chat data: joins and
// their failures, member lists, member lines and messages.
#include <chrono>

#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/join/join_list.hpp"
#include "app/desktop/model/join_rules.hpp"
#include "app/desktop/store/settings.hpp"
#include "chat/player_names.hpp"

namespace app::desktop {

// Takes the event by value so that large payloads can be moved out: branches that only read use a
// const pointer, those that move use a mutable one. An event that no branch here names falls
// through to apply_social_event.
void AppDelegate::apply_chat_event(chat::ChatEvent event) {
  using E = chat::ChatEvent;
  if (const auto* joined = event.as<E::ChannelJoined>()) {
    const std::string title = channel_title(joined->channel);
    const WindowChanges changes = state_->model.apply_channel_joined(*joined, title, format_receive_time());
    // A refusal is looked for only in the first change, so the model must return at least one
    // change and put a refusal at the front.
    if (const auto* refused = changes.front().as<WindowChange::ChannelRefused>()) {
      if (refused->leave) send_command(connection::ClientCommand::LeaveChannel{refused->slot});
      // The error line is sent without a slot, because the refused channel gets no tab of its own
      // to show it in.
      append_transcript_entry(std::nullopt,
                              TranscriptBody::Error{"Could not open " + title + ". " + join::tab_limit_text()});
      return;
    }
    apply_window_changes(changes);
  } else if (const auto* failed = event.as<E::JoinFailed>()) {
    handle_join_failure(failed->channel, failed->reason);
  } else if (auto* roster = std::get_if<E::Roster>(&event.value)) {
    // Only the newest list of a channel waits; the table changes when the
    // flush runs, so a burst of lists touches no view.
    const double interval = state_->model.store_roster(std::move(*roster), std::chrono::steady_clock::now());
    // The model stores the list and answers with the delay to wait before the table is redrawn.
    schedule_roster_flush(interval);
  } else if (const auto* came = event.as<E::MemberJoined>()) {
    append_transcript_entry(
        came->index, TranscriptBody::Membership{chat::shown_name(came->user.visible_name()) + " joined the channel."});
  } else if (const auto* went = event.as<E::MemberLeft>()) {
    append_transcript_entry(
        went->index, TranscriptBody::Membership{chat::shown_name(went->user.visible_name()) + " left the channel."});
  } else if (auto* message = std::get_if<E::Message>(&event.value)) {
    const std::uint8_t index = message->index;
    append_transcript_entry(index, TranscriptBody::Chat{std::move(message->text), std::move(message->author)});
  } else if (event.as<E::Idle>()) {
    // Returning here keeps an idle event from reaching the social events in the last branch.
    return;
  } else if (event.as<E::Whisper>() || event.as<E::WhisperFailed>()) {
    apply_whisper_event(std::move(event));
  } else if (auto* friends = std::get_if<E::Friends>(&event.value)) {
    apply_friends_event(std::move(friends->friends));
  } else {
    apply_social_event(std::move(event));
  }
}

// Shared by failures the session reports and by joins that ran out of time, so both change the
// tabs in the same way.
void AppDelegate::handle_join_failure(const std::optional<chat::ChatChannel>& channel,
                                      std::optional<std::uint16_t> reason) {
  apply_window_changes(state_->model.apply_join_failure(channel, reason, format_receive_time()));
}

// A join that expired has no reason number to pass on, hence the empty reason.
void AppDelegate::expire_pending_joins() {
  for (const PendingJoin& join : state_->model.take_expired_joins(std::chrono::steady_clock::now()))
    handle_join_failure(join.channel, std::nullopt);
}

void AppDelegate::expect_waiting_joins() { state_->model.expect_waiting_joins(std::chrono::steady_clock::now()); }

// The waiting roster flush and the text fades are stopped before the model is replaced, so neither
// carries on against tabs that are gone. The new tabs come from the open channels saved in the
// defaults.
void AppDelegate::reset_chat_state() {
  AppDelegateState& s = *state_;
  roster_.cancel_roster_flush();
  stop_text_fades();
  s.model.reset(restore_open_channels(defaults_, format_receive_time()));
  reset_group_state();
}

void AppDelegate::forget_session_lists() {
  // Visibility is read before the changes are applied, so the test below reflects the panel as it
  // was when the lists were dropped.
  const bool panel_shown = friends_panel_shown();
  apply_social_changes(state_->model.social().forget_session_lists());
  // A hidden list is emptied too, so nothing of the last session waits in
  // it.
  if (!panel_shown) render_friends();
}

}  // namespace app::desktop
