// A program that links the login window in uses it directly; the program
// itself defines login_backend() elsewhere and runs the login helper instead.

#include "app/web_auth/login_backend.hpp"

namespace app::web_auth {

const LoginBackend* login_backend() { return &linked_login_backend(); }

}  // namespace app::web_auth
