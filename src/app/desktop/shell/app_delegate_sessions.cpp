// What a new sign-in, signing out and a connection state ask of the whole
// window: the connection and account areas lie below the others and cannot
// reach them.
#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/web_auth/login_backend.hpp"

namespace app::desktop {

void AppDelegate::sign_in_starting() {
  chat_.sign_in_starting();
  social_.reset_group_state();
  // The friends stay until it is known whose sign-in it is: the same
  // account's stay until its new list comes, another's go.
  social_.sign_in_starting();
}

void AppDelegate::dismiss_transient_ui() {
  account_menu_.hide();
  settings_.close_settings();
  social_.close_friends();
  // Invitations shown before a connection state took the window over are
  // forgotten unanswered.
  toasts_.clear_invitations();
  chat_.hide_chrome();
}

void AppDelegate::forget_signed_out_account() {
  // The login pages' cookies and storage would sign the same account in
  // again without asking: they go with the stored credentials.
  web_login_.close_web_login();
  web_auth::login_backend()->clear_site_data();
  chat_.forget_account();
  social_.reset_group_state();
  // Whoever signs in next sees nothing of this account: its friends,
  // blocked accounts, groups, whispers, invitations, member card and what
  // was typed for it.
  social_.forget_account();
  roster_.hide_roster_tooltip();
  join_.forget_account();
  chat_.redraw_channel_views();
  account_menu_.show_account_portrait();
}

}  // namespace app::desktop
