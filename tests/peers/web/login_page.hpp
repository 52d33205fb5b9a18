#pragma once

// The local service's web login: a sign-in form on the challenge's page;
// submitting it redirects the browser to the loopback ticket address, as a
// real login page does once the user signed in.

#include <cstdint>
#include <string>

#include "page_server.hpp"

namespace peers::web {

// The account host the local service's deployment names (18 bytes, as the
// deployment file wants), and the page's host under it: names under
// "localhost" are loopback without any name service.
inline constexpr const char* kAccountHost = "valtrice.localhost";
inline constexpr const char* kLoginHost = "eu.valtrice.localhost";
// The form's path; the challenge address names it.
inline constexpr const char* kLoginPath = "/login";
// The challenge's address of the page served on `port`.
std::string login_page_address(std::uint16_t port);
// The ticket address the submitted form redirects to.
std::string ticket_address(const std::string& ticket);

// GET kLoginPath: the form (fields "account" and "password", button
// "sign-in"). POST kLoginPath: a 303 redirect to the ticket address.
// Anything else: 404.
Handler login_page(std::string ticket);

}  // namespace peers::web
