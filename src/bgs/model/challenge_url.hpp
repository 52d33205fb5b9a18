#pragma once

#include <string>
#include <string_view>

#include "bgs/protocol/authentication.hpp"
#include "error/error.hpp"

namespace bgs::model {

// A web login page address that passed the challenge check, re-serialised
// from its normalised form: exactly the address that was checked, which is
// what the login window must load.
struct LoginPageAddress {
  std::string url;   // the whole normalised absolute URL
  std::string host;  // its host: lower case, only a-z, 0-9, "." and "-"
  friend bool operator==(const LoginPageAddress&, const LoginPageAddress&) = default;
};

// Checks the address of a web challenge: payload type "web_auth_url", a
// UTF-8 payload that parses as an absolute URL, scheme "https", and a host
// that is a subdomain (at any depth) of `account_host`. The host is judged
// after normalisation and must be a plain name of a-z, 0-9, "." and "-" (no
// address literal, no escapes), so the suffix rule sees what a browser will
// resolve.
// Example: with the account host "login.example.test",
// "HTTPS://EU.Login.Example.Test/x?a=%41" gives the url
// "https://eu.login.example.test/x?a=%41" (only scheme and host are
// normalised); "https://login.example.test/",
// "http://eu.login.example.test/" and "https://evil-login.example.test/"
// fail with "Battle.net returned an unexpected authentication URL".
error::Result<LoginPageAddress> challenge_url(const protocol::authentication::v1::ChallengeExternalRequest& request,
                                              std::string_view account_host);

}  // namespace bgs::model
