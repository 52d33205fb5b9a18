#include "app/web_auth/login_backend.hpp"
#include "app/web_auth/login_profile.hpp"
#include "app/web_auth/web_authenticator.hpp"

namespace app::web_auth {

const LoginBackend& linked_login_backend() {
  static const LoginBackend table{
      [](LoginProfile& profile, const bgs::model::LoginPageAddress& address, connection::WebLoginReply reply) {
        return WebAuthenticator::open(profile, address, std::move(reply));
      },
      [](WebAuthenticator& login) { login.close(); },
      []() { return new LoginProfile; },
      [](LoginProfile* profile) { delete profile; },
      [](LoginProfile& profile) { profile.clear_site_data(); },
  };
  return table;
}

}  // namespace app::web_auth
