#include "app/web_auth/login_backend.hpp"
#include "app/web_auth/login_profile.hpp"
#include "app/web_auth/web_authenticator.hpp"

namespace app::web_auth {

namespace {

// The persistent profile of every login of the run: made on the first one.
std::unique_ptr<LoginProfile>& kept_profile() {
  static std::unique_ptr<LoginProfile> profile;
  return profile;
}

}  // namespace

const LoginBackend& linked_login_backend() {
  static const LoginBackend table{
      [](const connection::LoginPageAddress& address, connection::WebLoginReply reply) -> std::unique_ptr<WebLogin> {
        if (!kept_profile()) kept_profile() = std::make_unique<LoginProfile>();
        return WebAuthenticator::open(*kept_profile(), address, std::move(reply));
      },
      [] {
        // Earlier runs' logins are on disk even when this run opened none.
        if (!kept_profile()) kept_profile() = std::make_unique<LoginProfile>();
        kept_profile()->clear_site_data();
      },
      [] { kept_profile().reset(); },
  };
  return table;
}

}  // namespace app::web_auth
