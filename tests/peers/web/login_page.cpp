/*
 * Provides the addresses of a web sign-in and the handler that joins them: a browser opens the
 * form at kLoginPath, posts it back, and is redirected to an address that carries the ticket. The
 * submitted account and password are not looked at, so whatever is posted gets the same ticket.
 */
#include "login_page.hpp"

#include <utility>

namespace peers::web {

namespace {

// The form's action is written out here and must stay equal to kLoginPath, or the submitted form
// meets the handler's 404.
constexpr const char* kForm = R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Sign in — Valtrice local service</title>
<style>
  body { margin: 0; min-height: 100vh; display: flex; align-items: center; justify-content: center;
         background: #0b1620; color: #d6e0ef; font: 15px/1.4 "DejaVu Sans", sans-serif; }
  main { width: 360px; padding: 32px 36px; background: #122433; border: 1px solid #1f4e6e; border-radius: 6px; }
  h1 { margin: 0 0 4px; font-size: 22px; letter-spacing: 0.04em; }
  p { margin: 0 0 22px; color: #7d8fa8; font-size: 13px; }
  label { display: block; margin: 14px 0 6px; font-size: 12px; color: #7d8fa8; text-transform: uppercase; }
  input { box-sizing: border-box; width: 100%; padding: 10px 12px; border: 1px solid #1f4e6e; border-radius: 4px;
          background: #08121b; color: #d6e0ef; font-size: 15px; }
  button { margin-top: 24px; width: 100%; padding: 11px; border: 0; border-radius: 4px; background: #33a8f0;
           color: #04121c; font-size: 15px; font-weight: bold; letter-spacing: 0.06em; cursor: pointer; }
</style></head>
<body><main>
<h1>SIGN IN</h1>
<p>Local service: any account and password sign in.</p>
<form method="post" action="/login">
  <label for="account">Account</label>
  <input id="account" name="account" type="text" autocomplete="username" value="tester@example.test" required>
  <label for="password">Password</label>
  <input id="password" name="password" type="password" autocomplete="current-password" required>
  <button id="sign-in" type="submit">SIGN IN</button>
</form>
</main></body></html>
)";

}  // namespace

std::string login_page_address(std::uint16_t port) {
  return "https://" + std::string(kLoginHost) + ":" + std::to_string(port) + kLoginPath + "?app=valtrice&ref=%2Fdone";
}

// The ticket is appended without escaping, so it must hold only characters that may stand in a
// query.
std::string ticket_address(const std::string& ticket) { return "http://localhost:0/?ST=" + ticket; }

// The handler owns its copy of the ticket and can outlive the caller's string.
Handler login_page(std::string ticket) {
  return [ticket = std::move(ticket)](const Request& request) {
    if (request.path != kLoginPath) {
      Response missing = page("Not found.", "Not found");
      missing.status = 404;
      return missing;
    }
    // 303 makes the browser follow with a GET, so the posted account and password are not sent on
    // to the ticket address.
    if (request.method == "POST") return redirect(ticket_address(ticket), 303);
    Response form;
    form.body = kForm;
    return form;
  };
}

}  // namespace peers::web
