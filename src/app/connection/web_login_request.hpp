#pragma once

#include "app/connection/client_event.hpp"
#include "bgs/model/challenge_url.hpp"

namespace app::connection {

// Asks the window for a web login: sends ClientEvent::WebLogin with the
// page address and a new reply sender, then waits without a time limit for
// the one answer. An event the window cannot take, or a reply sender
// released without an answer, gives Error::Transport "application closed".
// Network thread only.
WebLoginResult request_web_login(EventSender& events, const bgs::model::LoginPageAddress& address);

}  // namespace app::connection
