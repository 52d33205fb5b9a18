// The entry point of the login window's module, loaded by the program the
// first time a web login or a sign-out needs it.

#include "app/web_auth/login_backend.hpp"

extern "C" __attribute__((visibility("default"))) const app::web_auth::LoginBackend* valtrice_web_login_backend() {
  return &app::web_auth::linked_login_backend();
}
