#pragma once

// The way from the window to the login window's code. The web engine it
// runs on is large (its library alone is 150 MB, and loading it costs
// start-up time and tens of megabytes of memory), and most launches sign in
// from stored credentials without it. So the program itself reaches the
// login window only through this table, which it loads from the module
// beside the executable the first time a web login or a sign-out needs it;
// programs that link the login window in (the tests) get the table of the
// linked code.

#include <memory>

#include "app/connection/client_event.hpp"
#include "bgs/model/challenge_url.hpp"

namespace app::web_auth {

class LoginProfile;
class WebAuthenticator;

struct LoginBackend {
  // As WebAuthenticator::open.
  std::unique_ptr<WebAuthenticator> (*open)(LoginProfile& profile, const bgs::model::LoginPageAddress& address,
                                            connection::WebLoginReply reply);
  // As WebAuthenticator::close.
  void (*close)(WebAuthenticator& login);
  // A new login profile; nothing of the web engine starts yet.
  LoginProfile* (*make_profile)();
  void (*destroy_profile)(LoginProfile* profile);
  // As LoginProfile::clear_site_data.
  void (*clear_site_data)(LoginProfile& profile);
};

// The table, loading its module on the first call; null when the module
// cannot be loaded (the reason went to standard error once). Main thread.
const LoginBackend* login_backend();

// The table of the login window's code linked into this program.
const LoginBackend& linked_login_backend();

// The window's login profile: made on the first web login, released
// through the table that made it.
struct LoginProfileRelease {
  void operator()(LoginProfile* profile) const {
    if (const LoginBackend* backend = profile ? login_backend() : nullptr) backend->destroy_profile(profile);
  }
};
using LoginProfileHandle = std::unique_ptr<LoginProfile, LoginProfileRelease>;

}  // namespace app::web_auth
