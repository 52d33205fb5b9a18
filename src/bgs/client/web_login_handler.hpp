#pragma once

#include "bgs/model/challenge_url.hpp"
#include "bgs/model/secret_bytes.hpp"
#include "error/error.hpp"

namespace bgs::client {

// What the logon calls when the service issues a web challenge: shows the
// login page at `address` to the user by whatever means the caller has and
// returns the ticket the page hands back, or the reason there is none. The
// session driver supplies it; the logon calls it at most once and returns
// its error unchanged.
class WebLoginHandler {
 public:
  virtual ~WebLoginHandler() = default;

  // Network thread only. Blocks, without a time limit, until the ticket or
  // an error is known.
  virtual error::Result<model::SecretBytes> web_login(const model::LoginPageAddress& address) = 0;
};

}  // namespace bgs::client
