// The join dialog: searching channels and groups, and joining one.
#include "app/desktop/app_delegate.hpp"
#include "app/desktop/palette.hpp"
#include "app/desktop/settings.hpp"

namespace app::desktop {

namespace {
const platform::Color kRestingBorder = palette::resting_border;
const platform::Color kFocusedBorder = palette::accent_line;
}  // namespace

// For a club the name saved in the defaults wins, if there is one and it is not empty; all other
// cases fall back to channel_display_name. The saved names are read on each call, so a newly
// stored name shows the next time a title is asked for.
std::string AppDelegate::channel_title(const chat::ChatChannel& channel) const {
  // The group names the group updates have stored; the join dialog keeps
  // them in the window's state once it follows the group updates itself.
  if (const auto* club = std::get_if<chat::ChatChannel::Club>(&channel.value)) {
    const auto names = saved_group_names(defaults_);
    if (auto it = names.find(club->club_id); it != names.end() && !it->second.empty()) return it->second;
  }
  return channel_display_name(channel);
}

void AppDelegate::render_join_list() {
  if (!state_->join_list) return;
  // The list's rows come with the join dialog's search.
}

// Surrounding white space is dropped, so a field holding only spaces reads as empty, just like a
// missing field.
QString AppDelegate::join_search_text() const {
  const platform::TextField* field = state_->join_field.get();
  return field ? field->text().trimmed() : QString();
}

void AppDelegate::show_join_channel() {
  AppDelegateState& s = *state_;
  // Cleared before the list is rendered, so the text of an earlier search has no effect on it. The
  // focus is requested last, once the dialog has been presented.
  if (s.join_field) s.join_field->set_text(QString());
  render_join_list();
  present_overlay(OverlayKind::Join, false);
  if (s.join_field) s.join_field->focus();
}

void AppDelegate::confirm_join() {
  // Joining comes with the join dialog's list; the dialog closes.
  close_join_channel();
}

// Shared end of the dialog for the close button, confirming and the cancel key. The border is
// reset here, ahead of the view check, so the next opening does not start with a focused border
// even if no end of editing was reported.
void AppDelegate::close_join_channel() {
  AppDelegateState& s = *state_;
  if (platform::Box* surround = s.join_field_surround.get()) {
    surround->set_border_color(kRestingBorder);
    surround->set_border_width(1);
  }
  const OverlayViews& o = s.overlay(OverlayKind::Join);
  if (!o.overlay || !o.dimmer || !o.modal) return;
  dismiss_overlay(OverlayKind::Join, false);
}

// The overlay check sits here and not in show_join_channel, so a caller going straight to that
// method has to make it itself.
void AppDelegate::beginJoin(platform::View*) {
  if (any_overlay_visible()) return;
  show_join_channel();
}

void AppDelegate::showJoinChannel(platform::View* sender) { beginJoin(sender); }

void AppDelegate::closeJoinChannel(platform::View*) { close_join_channel(); }

void AppDelegate::selectJoinRow(platform::View*) {}

void AppDelegate::confirmJoin(platform::View*) { confirm_join(); }

void AppDelegate::redrawJoin(platform::View*) { render_join_list(); }

void AppDelegate::runGroupSearch(platform::View*) {}

void AppDelegate::controlTextDidBeginEditing(platform::View* sender) {
  AppDelegateState& s = *state_;
  // The null test matters: if the join field does not exist, a null sender would compare equal to
  // it. Whatever is not the join field counts as the composer here.
  if (sender && sender == s.join_field.get()) {
    if (s.join_field_surround) {
      s.join_field_surround->set_border_color(kFocusedBorder);
      s.join_field_surround->set_border_width(2);
    }
    return;
  }
  set_composer_focused(true);
}

// Mirrors the begin handler: the join field only gets its resting border back, and any other
// sender clears the composer's focus.
void AppDelegate::controlTextDidEndEditing(platform::View* sender) {
  AppDelegateState& s = *state_;
  if (sender && sender == s.join_field.get()) {
    if (s.join_field_surround) {
      s.join_field_surround->set_border_color(kRestingBorder);
      s.join_field_surround->set_border_width(1);
    }
    return;
  }
  set_composer_focused(false);
}

void AppDelegate::controlTextDidChange(platform::View* sender) {
  if (sender && sender == state_->join_field.get()) render_join_list();
}

// The result tells the caller whether the command was consumed. Fields other than the join field
// get false and keep their usual handling, as does a command not listed here.
bool AppDelegate::control_text_command(platform::View* field, platform::TextCommand command) {
  if (!field || field != state_->join_field.get()) return false;
  switch (command) {
    case platform::TextCommand::InsertNewline:
      confirm_join();
      return true;
    case platform::TextCommand::CancelOperation:
      close_join_channel();
      return true;
    // Consumed without any action, so these keys are reported as handled while the join field is
    // being edited.
    case platform::TextCommand::MoveUp:
    case platform::TextCommand::MoveDown:
    case platform::TextCommand::InsertTab:
      return true;
  }
  return false;
}

}  // namespace app::desktop
