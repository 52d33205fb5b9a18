// The account menu under the account button, and signing out.
#include "app/desktop/animation_helpers.hpp"
#include "app/desktop/app_delegate.hpp"
#include "app/desktop/palette.hpp"
#include "app/desktop/pointer_button.hpp"
#include "app/platform/animation.hpp"

namespace app::desktop {

void AppDelegate::refresh_account_menu() {
  AppDelegateState& s = *state_;
  using connection::ConnectionStage;
  if (platform::Label* detail = s.account_menu_detail.get()) {
    // The presence of the player comes with the member lists; until then a
    // connected player reads as available.
    if (s.stage == ConnectionStage::Offline) {
      detail->set_text(QStringLiteral("Offline"));
      detail->set_text_color(palette::secondary_text);
    } else if (s.stage == ConnectionStage::Connected) {
      detail->set_text(QStringLiteral("Available"));
      detail->set_text_color({0.28, 0.82, 0.52, 1});
    } else {
      detail->set_text(QStringLiteral("Connecting\u2026"));
      detail->set_text_color(palette::accent_text);
    }
  }
  if (PointerButton* sign_out = s.account_menu_sign_out_button.get())
    sign_out->set_enabled(s.stage == ConnectionStage::Connected);
}

void AppDelegate::hide_account_menu() {
  AppDelegateState& s = *state_;
  platform::View* overlay = s.account_menu_overlay.get();
  platform::View* panel = s.account_menu_panel.get();
  if (!overlay || !panel || overlay->hidden() || s.account_menu_closing) return;
  s.account_menu_closing = true;
  platform::animate_alpha(panel, 0, 0.13, hide_and_restore_alpha_block(overlay, panel));
}

void AppDelegate::dismiss_transient_ui() {
  hide_account_menu();
  close_settings();
  close_friends();
  // Toasts leave with the toast cards; the chat chrome fades out while a
  // connection state covers the window.
  AppDelegateState& s = *state_;
  if (platform::View* chrome = s.chat_chrome.get(); chrome && !chrome->hidden())
    platform::animate_alpha(chrome, 0, 0.18, hide_view_block(chrome));
}

void AppDelegate::showAccountMenu(platform::View*) {
  AppDelegateState& s = *state_;
  if (any_overlay_visible()) return;
  platform::View* overlay = s.account_menu_overlay.get();
  platform::View* panel = s.account_menu_panel.get();
  platform::View* scan = s.account_menu_scan.get();
  if (overlay && !overlay->hidden()) {
    hide_account_menu();
    return;
  }
  if (!overlay || !panel || !scan) return;
  refresh_account_menu();
  s.account_menu_closing = false;
  panel->set_alpha(0);
  scan->set_frame({146, 193, 1, 2});
  overlay->set_hidden(false);
  platform::animate_alpha(panel, 1, 0.14);
  platform::animate_frame(scan, {10, 193, 272, 2}, 0.2);
}

void AppDelegate::hideAccountMenu(platform::View*) { hide_account_menu(); }

void AppDelegate::showSettingsFromAccount(platform::View*) {
  hide_account_menu();
  show_settings();
}

void AppDelegate::signOut(platform::View*) {
  AppDelegateState& s = *state_;
  s.disconnect_expected = true;
  hide_account_menu();
  send_command(connection::ClientCommand::SignOut{});
  // The login pages' cookies and storage would sign the same account in
  // again without asking: they go with the stored credentials.
  close_web_login();
  s.login_profile->clear_site_data();
  reset_chat_state();
  if (s.account_button) s.account_button->set_image(s.assets.account_placeholder);
  render_channel_tabs();
  update_channel_header();
  render_transcript(false);
  reload_roster();
  update_channel_header_image();
  show_connection_state(QStringLiteral("SIGNED OUT"), QStringLiteral("Sign in again whenever you're ready."));
}

}  // namespace app::desktop
