#pragma once

// The local service's web login: a sign-in form on the challenge's page;
// submitting it redirects the browser to the loopback ticket address, as a
// real login page does once the user signed in.

#include <string>

#include "page_server.hpp"

namespace peers::web {

// The form's path; the challenge address names it.
inline constexpr const char* kLoginPath = "/login";
// The ticket address the submitted form redirects to.
std::string ticket_address(const std::string& ticket);

// GET kLoginPath: the form (fields "account" and "password", button
// "sign-in"). POST kLoginPath: a 303 redirect to the ticket address.
// Anything else: 404.
Handler login_page(std::string ticket);

}  // namespace peers::web
