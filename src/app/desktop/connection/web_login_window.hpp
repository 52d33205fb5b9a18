#pragma once

#include <memory>

#include "app/connection/client_event.hpp"
#include "app/desktop/connection/connection_controller.hpp"
#include "app/desktop/model/borrow_cell.hpp"
#include "app/web_auth/web_login.hpp"

namespace app::desktop {

// The web login window the service asks for while a sign-in is on its way,
// run in the login helper; the network thread waits for its one answer.
// Whether the sign-in it is for was called off is `connection`'s, which
// closes the window as the stages say. Main thread only.
class WebLoginWindow : public WebLogins {
 public:
  explicit WebLoginWindow(ConnectionController& connection) : connection_(connection) {}
  WebLoginWindow(const WebLoginWindow&) = delete;
  WebLoginWindow& operator=(const WebLoginWindow&) = delete;

  // The service issued a web challenge: its page opens, and the answer goes
  // to `login.reply`. An older window is answered (cancelled) and closed
  // first, and a sign-in the user called off is answered as the closed
  // window would answer it. Called by the event pump.
  void open(connection::ClientEvent::WebLogin login);
  // Answers a login still waiting as cancelled, closes its window and
  // releases it; nothing when none is open.
  void close_web_login() override;
  // The login under way while its window is open; null otherwise.
  web_auth::WebLogin* login() const { return login_.borrow()->get(); }

 private:
  ConnectionController& connection_;
  BorrowCell<std::unique_ptr<web_auth::WebLogin>> login_{"web login"};
};

}  // namespace app::desktop
