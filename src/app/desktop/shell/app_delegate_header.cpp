// The account button's portrait for the current tab, and what the composer
// sends; the header and the composer's views are the chat controller's.
#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/chat/channel_header.hpp"
#include "app/desktop/controls/modal_window.hpp"
#include "app/desktop/controls/pointer_button.hpp"
#include "app/desktop/model/roster_rules.hpp"

namespace app::desktop {

void AppDelegate::update_channel_header() { chat_.update_header(); }

void AppDelegate::redraw_channel_views() {
  render_channel_tabs();
  update_channel_header();
  render_transcript(false);
  reload_roster();
  update_channel_header_image();
}

void AppDelegate::update_channel_header_image() { account_menu_.show_account_portrait(); }

void AppDelegate::update_composer_focus_ring() { chat_.update_composer_focus_ring(state_->window.get()); }

void AppDelegate::sendMessage(platform::View*) {
  AppDelegateState& s = *state_;
  platform::TextField* composer = chat_.composer.get();
  if (any_overlay_visible() || !composer) return;
  // "/join <channel>" does what the join list's typed-channel row does; the
  // text stays when nothing was opened, so the user can mend it.
  if (const std::optional<std::string> channel = composer_join_text(composer->text().toStdString())) {
    if (!channel->empty() && join_.join_typed_channel(*channel)) composer->set_text(QString());
    return;
  }
  std::optional<connection::ClientCommand::SendMessage> message;
  {
    const auto tabs = s.model.tabs();
    const std::size_t current = s.model.current_tab();
    message = message_to_send(composer->text().toStdString(), s.model.connected(),
                              current < tabs->size() ? &(*tabs)[current] : nullptr);
  }
  // The line shows when the network thread reports its local echo; the text
  // stays for another try when the thread is gone.
  if (message && send_command(std::move(*message))) composer->set_text(QString());
}

void AppDelegate::window_did_become_key() { update_composer_focus_ring(); }

void AppDelegate::window_did_resign_key() { set_composer_focused(false); }

void AppDelegate::set_composer_focused(bool focused) { chat_.set_composer_focused(focused); }

}  // namespace app::desktop
