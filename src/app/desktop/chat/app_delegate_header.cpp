// The channel header above the roster and the composer.
#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/controls/builders.hpp"
#include "app/desktop/chat/channel_header.hpp"
#include "app/desktop/shell/modal_window.hpp"
#include "app/desktop/controls/pointer_button.hpp"
#include "app/desktop/model/roster_rules.hpp"

namespace app::desktop {
namespace {

// The composer frame's border: 2 points of the accent line while the
// composer has the keyboard, else the resting 1-point border.
void style_composer_frame(platform::Box& frame, bool focused) {
  frame.set_border_color(focused ? platform::Color{0.2, 0.66, 0.94, 1} : platform::Color{0.075, 0.245, 0.355, 1});
  frame.set_border_width(focused ? 2 : 1);
}

std::size_t roster_matches(const ChannelTab& tab, const QString& filter) {
  return filtered_user_ids(tab.members, filter).size();
}

}  // namespace

void AppDelegate::update_channel_header() {
  AppDelegateState& s = *state_;
  const QString filter = *s.roster_filter.borrow();
  ChannelHeader header;
  {
    const auto tabs = s.tabs.borrow();
    const ChannelTab* tab = s.current_tab < tabs->size() ? &(*tabs)[s.current_tab] : nullptr;
    // While the table changes, its rows are the current tab's matches.
    const std::size_t matches = !tab ? 0 : s.roster_rows ? s.roster_rows->size() : roster_matches(*tab, filter);
    header = channel_header(tab, filter, matches, s.roster_focused, s.stage == connection::ConnectionStage::Connected);
  }
  if (platform::Label* heading = s.roster_heading.get()) {
    heading->set_text(header.heading);
    if (header.heading_color) heading->set_text_color(*header.heading_color);
  }
  if (s.roster_count) s.roster_count->set_text(header.count);
  if (s.roster_filter_clear_button) s.roster_filter_clear_button->set_hidden(!header.clear_button_visible);
  if (platform::TextField* composer = s.composer.get()) {
    set_placeholder(composer, header.placeholder);
    // A panel took the composer away when it opened; it comes back when the
    // last panel has closed, not with a member list that lands meanwhile.
    composer->set_enabled(header.composer_enabled && !any_overlay_visible());
  }
}

void AppDelegate::redraw_channel_views() {
  render_channel_tabs();
  update_channel_header();
  render_transcript(false);
  reload_roster();
  update_channel_header_image();
}

void AppDelegate::update_channel_header_image() {
  AppDelegateState& s = *state_;
  PointerButton* button = s.account_button.get();
  if (!button) return;
  std::optional<chat::ImageTableEntry> avatar;
  {
    const auto tabs = s.tabs.borrow();
    avatar = account_portrait(s.current_tab < tabs->size() ? &(*tabs)[s.current_tab] : nullptr);
  }
  ImageRef portrait;
  if (avatar) portrait = cached_image(*s.portraits.borrow_mut(), avatar->table_id, avatar->offset);
  button->set_image(portrait ? portrait : s.assets.account_placeholder);
}

void AppDelegate::update_composer_focus_ring() {
  AppDelegateState& s = *state_;
  if (!s.window || !s.composer) return;
  // Focused: the window is the key window and the composer's editor holds
  // the keyboard.
  const bool focused = s.window->isActiveWindow() && s.composer->line_edit()->hasFocus();
  if (focused == s.composer_focused) return;
  s.composer_focused = focused;
  if (platform::Box* frame = s.composer_frame.get()) style_composer_frame(*frame, focused);
}

void AppDelegate::sendMessage(platform::View*) {
  AppDelegateState& s = *state_;
  platform::TextField* composer = s.composer.get();
  if (any_overlay_visible() || !composer) return;
  // "/join <channel>" does what the join list's typed-channel row does; the
  // text stays when nothing was opened, so the user can mend it.
  if (const std::optional<std::string> channel = composer_join_text(composer->text().toStdString())) {
    if (!channel->empty() && join_typed_channel(*channel)) composer->set_text(QString());
    return;
  }
  std::optional<connection::ClientCommand::SendMessage> message;
  {
    const auto tabs = s.tabs.borrow();
    message = message_to_send(composer->text().toStdString(), s.stage == connection::ConnectionStage::Connected,
                              s.current_tab < tabs->size() ? &(*tabs)[s.current_tab] : nullptr);
  }
  // The line shows when the network thread reports its local echo; the text
  // stays for another try when the thread is gone.
  if (message && send_command(std::move(*message))) composer->set_text(QString());
}

void AppDelegate::window_did_become_key() { update_composer_focus_ring(); }

void AppDelegate::window_did_resign_key() { set_composer_focused(false); }

void AppDelegate::set_composer_focused(bool focused) {
  AppDelegateState& s = *state_;
  s.composer_focused = focused;
  if (platform::Box* frame = s.composer_frame.get()) style_composer_frame(*frame, focused);
}

}  // namespace app::desktop
