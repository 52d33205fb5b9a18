#include "app/web_auth/web_engine.hpp"

#include <QCoreApplication>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace app::web_auth {

void prepare_web_engine() {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  if (::geteuid() != 0 || std::getenv("QTWEBENGINE_DISABLE_SANDBOX") != nullptr) return;
  const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (flags != nullptr && std::strstr(flags, "--no-sandbox") != nullptr) return;
  // Without this the engine ends the whole process at the first login.
  ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  std::fputs("valtrice: running as root, the login page runs without the web engine's sandbox\n", stderr);
}

}  // namespace app::web_auth
