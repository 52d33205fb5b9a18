#pragma once

#include <string>

namespace app::connection {

// The address of the web login page as the window receives it: the text
// the network thread's check of the challenge accepted, already normalised,
// so the window loads exactly the address that was checked.
// Example: {"https://eu.login.example.test/login", "eu.login.example.test"}.
struct LoginPageAddress {
  std::string url;   // the whole normalised absolute URL
  std::string host;  // its host: lower case, only a-z, 0-9, "." and "-"
  friend bool operator==(const LoginPageAddress&, const LoginPageAddress&) = default;
};

}  // namespace app::connection
