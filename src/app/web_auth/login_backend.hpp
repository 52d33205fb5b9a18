#pragma once

// The way from the window to a web login. The web engine the login window
// runs on is large (its library alone is 150 MB, and it starts helper
// processes of a hundred megabytes more that stay as long as the engine
// does), and most launches sign in from stored credentials without it. So
// the program runs each login window in a helper program of its own
// (valtrice_web_login, beside the executable), which ends, and takes the
// engine with it, when the login does; programs that link the login window
// in (the tests) get the table of the linked code.

#include <memory>

#include "app/connection/client_event.hpp"
#include "app/connection/login_page_address.hpp"
#include "app/web_auth/web_login.hpp"

namespace app::web_auth {

struct LoginBackend {
  // Opens the login window on `address`; its one result goes to `reply`.
  // An address or a helper that cannot be used is answered at once on
  // `reply`, and null is returned.
  std::unique_ptr<WebLogin> (*open)(const connection::LoginPageAddress& address, connection::WebLoginReply reply);
  // Forgets every signed-in login: cookies, site storage and cache. Called
  // on sign-out, when no login is open.
  void (*clear_site_data)();
  // Lets go of what the backend keeps between logins (a web profile),
  // before the application object goes.
  void (*release)();
};

// The table of this program. Main thread.
const LoginBackend* login_backend();

// The table of the login window's code linked into this program.
const LoginBackend& linked_login_backend();

}  // namespace app::web_auth
