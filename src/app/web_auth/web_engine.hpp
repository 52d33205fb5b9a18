#pragma once

namespace app::web_auth {

// What the web engine needs before the application object exists: OpenGL
// contexts shared with the engine, and, for a process running as root,
// where the engine's sandbox cannot start at all, the sandbox turned off
// (with a notice on standard error) unless the environment already decides.
// Only processes that show the login window call it (the login helper, and
// tests that link the window in): the program itself never starts the
// engine. Creates nothing of the engine itself. Main thread, before
// QApplication.
void prepare_web_engine();

}  // namespace app::web_auth
