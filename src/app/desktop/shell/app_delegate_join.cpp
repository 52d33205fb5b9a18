// The join dialog: searching channels and groups, moving through the list
// and joining one.
#include <chrono>

#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/store/settings.hpp"

namespace app::desktop {

std::string AppDelegate::channel_title(const chat::ChatChannel& channel) const {
  return state_->model.channel_title(channel);
}

QString AppDelegate::join_search_text() const { return join_.join_search_text(); }

void AppDelegate::render_join_list() { join_.render_join_list(); }

void AppDelegate::show_join_channel() {
  const OverlayViews& o = overlays_.views(OverlayKind::Join);
  if (!o.overlay || !o.dimmer || !o.modal || !o.overlay->hidden()) return;
  join_.start();
  present_overlay(OverlayKind::Join, false);
  join_.focus_field();
}

void AppDelegate::close_join_channel() {
  join_.rest_field();
  const OverlayViews& o = overlays_.views(OverlayKind::Join);
  if (!o.overlay || !o.dimmer || !o.modal) return;
  connection().stop_progress();
  // The field keeps its text and a scheduled search still goes out.
  dismiss_overlay(OverlayKind::Join, false);
}

void AppDelegate::confirm_join() {
  const join::JoinChoice choice = join_.choice(state_->model.connected());
  close_join_channel();
  act_on_join_choice(choice);
}

bool AppDelegate::join_typed_channel(const std::string& text) {
  AppDelegateState& s = *state_;
  join::JoinChoice choice;
  {
    const auto tabs = s.model.tabs();
    choice = join::choose_typed_join(text, *tabs, s.model.connected());
  }
  act_on_join_choice(choice);
  return choice.kind == join::JoinChoice::Kind::Switch || choice.kind == join::JoinChoice::Kind::Open;
}

void AppDelegate::act_on_join_choice(const join::JoinChoice& choice) {
  AppDelegateState& s = *state_;
  using Kind = join::JoinChoice::Kind;
  switch (choice.kind) {
    case Kind::Nothing:
    case Kind::Offline: return;
    case Kind::Refused:
      append_transcript_entry(std::nullopt, TranscriptBody::Error{std::string(join::kRefusedNameText)});
      return;
    case Kind::Limit: append_transcript_entry(std::nullopt, TranscriptBody::Error{join::tab_limit_text()}); return;
    case Kind::Switch: {
      const bool other = choice.tab != s.model.current_tab();
      std::vector<QPointer<platform::View>> snapshots;
      if (other) snapshots = chat_.snapshot_channel_views();
      apply_window_changes(s.model.show_tab(choice.tab));
      if (other) {
        chat_.fade_in_current_tab();
        chat_.cross_fade_channel(snapshots);
      }
      return;
    }
    case Kind::Open: break;
  }
  const std::string title = channel_title(choice.channel);
  const std::string time = format_receive_time();
  const auto snapshots = chat_.snapshot_channel_views();
  apply_window_changes(s.model.open_joining_tab(choice.channel, title, time, std::chrono::steady_clock::now()));
  chat_.fade_in_current_tab();
  chat_.cross_fade_channel(snapshots);
  if (!send_command(connection::ClientCommand::JoinChannel{choice.channel}))
    append_transcript_entry(std::nullopt, TranscriptBody::Error{"The network worker is no longer available."});
}

void AppDelegate::beginJoin(platform::View*) {
  if (any_overlay_visible()) return;
  show_join_channel();
}

void AppDelegate::showJoinChannel(platform::View* sender) { beginJoin(sender); }

void AppDelegate::closeJoinChannel(platform::View*) { close_join_channel(); }

void AppDelegate::confirmJoin(platform::View*) { confirm_join(); }

void AppDelegate::selectJoinRow(platform::View* sender) {
  // A click on the selected row joins it, so a double click on another
  // row selects it and joins.
  if (sender && join_.select_row(sender->tag())) confirm_join();
}

void AppDelegate::runGroupSearch(platform::View*) {
  if (const std::optional<std::string> text = join_.take_due_search())
    send_command(connection::ClientCommand::SearchGroups{*text});
}

void AppDelegate::schedule_join_redraw() { join_.schedule_join_redraw(); }

void AppDelegate::redrawJoin(platform::View*) {
  join_.join_redraw_fired();
  const OverlayViews& o = overlays_.views(OverlayKind::Join);
  if (o.overlay && !o.overlay->hidden()) render_join_list();
}

void AppDelegate::controlTextDidBeginEditing(platform::View* sender) {
  if (!join_.editing_began(sender)) chat_.set_composer_focused(true);
}

void AppDelegate::controlTextDidEndEditing(platform::View* sender) {
  if (!join_.editing_ended(sender)) chat_.set_composer_focused(false);
}

void AppDelegate::controlTextDidChange(platform::View* sender) {
  if (!sender || sender != join_.join_field.get()) return;
  // The list is drawn below either way.
  if (!join_.search_typed()) (void)state_->model.social().clear_search_results();
  render_join_list();
}

bool AppDelegate::control_text_command(platform::View* field, platform::TextCommand command) {
  return join_.text_command(field, command);
}

}  // namespace app::desktop
