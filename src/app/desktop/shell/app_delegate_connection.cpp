// What a connection's states ask of the whole window: the connection area
// lies below the areas a new sign-in resets.
#include "app/desktop/shell/app_delegate.hpp"

namespace app::desktop {

void AppDelegate::sign_in_starting() {
  chat_.reset_session();
  social_.reset_group_state();
  retell_settings_failure();
  social_.forget_session_lists();
}

bool AppDelegate::sign_out_took_failure(const connection::ClientEvent::Failure& failure) {
  return account_menu_.sign_out_failed(failure);
}

bool AppDelegate::sign_out_took_offline() { return account_menu_.sign_out_finished(); }

}  // namespace app::desktop
