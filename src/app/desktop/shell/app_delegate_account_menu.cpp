// The account menu under the account button, and signing out.
#include <fmt/format.h>

#include "app/desktop/account/account_status.hpp"
#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/chat/channel_header.hpp"
#include "app/desktop/controls/pointer_button.hpp"
#include "app/web_auth/login_backend.hpp"

namespace app::desktop {

void AppDelegate::refresh_account_menu() {
  AppDelegateState& s = *state_;
  AccountMenuText text;
  std::optional<chat::ImageTableEntry> avatar;
  {
    {
      const auto tabs = s.model.tabs();
      const std::size_t current = s.model.current_tab();
      text = account_menu_text(s.model.stage(), current < tabs->size() ? &(*tabs)[current] : nullptr);
    }
    const auto tabs = s.model.tabs();
    const std::size_t index = s.model.current_tab();
    const ChannelTab* current = index < tabs->size() ? &(*tabs)[index] : nullptr;
    avatar = account_portrait(current);
  }
  ImageRef image;
  if (avatar) image = cached_image(*s.portraits.borrow_mut(), avatar->table_id, avatar->offset);
  account_menu_.show_text(text, image, s.assets.account_placeholder);
}

void AppDelegate::hide_account_menu() { account_menu_.hide(); }

void AppDelegate::dismiss_transient_ui() {
  hide_account_menu();
  close_settings();
  close_friends();
  // Invitations shown before a connection state took the window over are
  // forgotten unanswered.
  clear_toasts();
  chat_.hide_chrome();
}

void AppDelegate::showAccountMenu(platform::View*) {
  if (any_overlay_visible()) return;
  if (account_menu_.shown()) {
    hide_account_menu();
    return;
  }
  refresh_account_menu();
  account_menu_.show();
}

void AppDelegate::hideAccountMenu(platform::View*) { hide_account_menu(); }

void AppDelegate::showSettingsFromAccount(platform::View*) {
  hide_account_menu();
  show_settings();
}

namespace {

const QString kSignedOut = QStringLiteral("SIGNED OUT");
const QString kSignInAgain = QStringLiteral("Sign in again whenever you're ready.");

}  // namespace

void AppDelegate::signOut(platform::View*) {
  AppDelegateState& s = *state_;
  s.disconnect_expected = true;
  hide_account_menu();
  const bool sent = send_command(connection::ClientCommand::SignOut{});
  // The login pages' cookies and storage would sign the same account in
  // again without asking: they go with the stored credentials.
  close_web_login();
  web_auth::login_backend()->clear_site_data();
  chat_.reset_session();
  reset_group_state();
  forget_account();
  if (account_menu_.account_button) account_menu_.account_button->set_image(s.assets.account_placeholder);
  chat_.redraw_channel_views();
  account_menu_.show_account_portrait();
  if (!sent) {
    // Nobody is left to remove the saved sign-in: it stays, and the next
    // start would sign the same account in again.
    show_sign_out_failure("the network worker is no longer available");
    return;
  }
  // SIGNED OUT waits for the network thread: removing the saved sign-in
  // may fail, and the user must not be told otherwise.
  s.sign_out = AppDelegateState::PendingSignOut{};
  show_connection_state(QStringLiteral("SIGNING OUT"), QStringLiteral("Removing the saved sign-in."));
  connection_.hide_button();
}

void AppDelegate::forget_account() {
  AppDelegateState& s = *state_;
  // Whoever signs in next sees nothing of this account: its friends,
  // blocked accounts, groups, whispers, invitations, member card and what
  // was typed for it.
  const bool panel_shown = friends_panel_shown();
  apply_social_changes(s.model.social().forget_account());
  // A hidden list is emptied too, so nothing of the account waits in it.
  if (!panel_shown) render_friends();
  roster_.hide_roster_tooltip();
  if (chat_.composer) chat_.composer->set_text(QString());
  if (social_.conversation_input) social_.conversation_input->set_text(QString());
  if (join_.join_field) join_.join_field->set_text(QString());
  render_join_list();
}

void AppDelegate::show_sign_out_failure(const std::string& reason) {
  const std::string line = fmt::format("Sign-out could not remove the saved sign-in: {}", reason);
  append_transcript_entry(std::nullopt, TranscriptBody::Error{line});
  show_connection_state(QStringLiteral("COULDN\u2019T SIGN OUT"), QString::fromStdString(line));
  connection_.set_detail_tool_tip(QString::fromStdString(line));
}

bool AppDelegate::sign_out_failed(const connection::ClientEvent::Failure& failure) {
  AppDelegateState& s = *state_;
  if (failure.sign_out) {
    // Whenever it comes: the saved sign-in stayed.
    s.sign_out.reset();
    show_sign_out_failure(failure.text);
    return true;
  }
  if (!s.sign_out) return false;
  // The session ended before the thread took the sign-out, which follows
  // on its own: its stage 0 comes after the session's.
  s.sign_out->session_ending = true;
  return true;
}

bool AppDelegate::sign_out_finished() {
  AppDelegateState& s = *state_;
  if (!s.sign_out) return false;
  if (s.sign_out->session_ending) {
    // The session's own end; the sign-out still waits.
    s.sign_out->session_ending = false;
    return true;
  }
  s.sign_out.reset();
  show_connection_state(kSignedOut, kSignInAgain);
  return true;
}

}  // namespace app::desktop
