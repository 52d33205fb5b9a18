// The program's own way to the login window: its module, loaded from the
// executable's folder on first use. Only that folder is searched: a module
// found anywhere the environment could point would run as the program.

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/web_auth/login_backend.hpp"

// Qt's own hooks for the context every OpenGL context of the process shares
// with; the web engine draws through it.
QOpenGLContext* qt_gl_global_share_context();
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace app::web_auth {

namespace {

// The program starts without shared OpenGL contexts (making one at start
// costs a third of a second before the window shows, for a login window most
// sessions never open): the shared context is made here, before the engine
// is first loaded, as the application object would have made it. Without
// one the engine still runs, composing its pages on the processor.
void share_opengl_contexts() {
  if (qt_gl_global_share_context() != nullptr || qGuiApp == nullptr) return;
  auto* context = new QOpenGLContext(qGuiApp);
  context->setFormat(QSurfaceFormat::defaultFormat());
  if (!context->create()) {
    delete context;
    return;
  }
  qt_gl_set_global_share_context(context);
}

constexpr const char* kModuleName = "valtrice_web_login.so";

const LoginBackend* load() {
  std::error_code failed;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) {
    std::fprintf(stderr, "valtrice: the login window cannot be loaded: %s\n", failed.message().c_str());
    return nullptr;
  }
  const std::string path = (executable.parent_path() / kModuleName).string();
  share_opengl_contexts();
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
