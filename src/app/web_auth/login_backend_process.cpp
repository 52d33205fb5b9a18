// The program's own way to the login window: the login helper beside the
// executable, one run per login. Only that folder is searched: a helper
// found anywhere the environment could point would run as the program.

#include <filesystem>
#include <system_error>

#include "app/web_auth/login_backend.hpp"
#include "app/web_auth/login_process.hpp"
#include "app/web_auth/login_site_data.hpp"

namespace app::web_auth {

namespace {

constexpr const char* kHelperName = "valtrice_web_login";

QString helper_path() {
  std::error_code failed;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return {};
  return QString::fromStdString((executable.parent_path() / kHelperName).string());
}

}  // namespace

const LoginBackend* login_backend() {
  static const LoginBackend table{
      [](const connection::LoginPageAddress& address, connection::WebLoginReply reply) -> std::unique_ptr<WebLogin> {
        return LoginProcess::open(helper_path(), address, std::move(reply));
      },
      // The folders are the whole of it; a helper told to end just before
      // may still write them back, which the marker undoes at its next use.
      [] { forget_login_site_data(); },
      [] {},
  };
  return &table;
}

}  // namespace app::web_auth
