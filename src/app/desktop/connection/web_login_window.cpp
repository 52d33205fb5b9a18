#include "app/desktop/connection/web_login_window.hpp"

#include <utility>

#include "app/web_auth/login_backend.hpp"
#include "app/web_auth/web_authenticator.hpp"

namespace app::desktop {

void WebLoginWindow::close_web_login() {
  std::unique_ptr<web_auth::WebLogin> login = std::move(*login_.borrow_mut());
  if (login) login->close();
}

void WebLoginWindow::open(connection::ClientEvent::WebLogin login) {
  // The network thread waits for this login's one answer, so an older
  // window is answered (cancelled) and closed first.
  close_web_login();
  // A sign-in the user called off is answered as the closed window would
  // answer it: no page opens over the offline state.
  if (connection_.current_session_cancelled()) {
    (void)std::move(login.reply).send(error::fail(error::Error::authentication_cancelled(web_auth::kCancelled)));
    return;
  }
  // An address the web view cannot load is answered at once and opens no
  // window.
  std::unique_ptr<web_auth::WebLogin> opened = web_auth::login_backend()->open(login.url, std::move(login.reply));
  *login_.borrow_mut() = std::move(opened);
}

}  // namespace app::desktop
