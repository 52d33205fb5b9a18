// The program's own way to the login window: its module, loaded from the
// executable's folder on first use. Only that folder is searched: a module
// found anywhere the environment could point would run as the program.

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/web_auth/login_backend.hpp"

namespace app::web_auth {

namespace {

constexpr const char* kModuleName = "valtrice_web_login.so";

const LoginBackend* load() {
  std::error_code failed;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) {
    std::fprintf(stderr, "valtrice: the login window cannot be loaded: %s\n", failed.message().c_str());
    return nullptr;
  }
  const std::string path = (executable.parent_path() / kModuleName).string();
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    std::fprintf(stderr, "valtrice: the login window cannot be loaded: %s\n", ::dlerror());
    return nullptr;
  }
  using Entry = const LoginBackend* (*)();
  auto entry = reinterpret_cast<Entry>(::dlsym(module, "valtrice_web_login_backend"));
  if (!entry) {
    std::fprintf(stderr, "valtrice: %s is not the login window's module\n", path.c_str());
    return nullptr;
  }
  // Stays loaded for the rest of the run: its objects live in the window.
  return entry();
}

}  // namespace

const LoginBackend* login_backend() {
  static const LoginBackend* const backend = load();
  return backend;
}

}  // namespace app::web_auth
