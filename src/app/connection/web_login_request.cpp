/*
 * Hands the login page to the window and waits for the one-shot reply.
 */
#include "app/connection/web_login_request.hpp"

#include <utility>

namespace app::connection {

namespace {

error::Error application_closed() { return error::Error::transport("application closed"); }

}  // namespace

WebLoginResult request_web_login(EventSender& events, const bgs::model::LoginPageAddress& address) {
  auto [reply, answer] = oneshot<WebLoginResult>();
  if (!events.send(ClientEvent::WebLogin{LoginPageAddress{address.url, address.host}, std::move(reply)})) {
    return error::fail(application_closed());
  }
  auto result = answer.recv();
  // Two layers: an empty outer result means no answer came, while the inner one may itself carry
  // an error.
  if (!result) return error::fail(application_closed());
  return std::move(*result);
}

}  // namespace app::connection
