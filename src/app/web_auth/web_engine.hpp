#pragma once

namespace app::web_auth {

// How the engine draws. Shared OpenGL contexts made with the application
// object suit a process that links the engine in. The program loads the
// engine only for a web login, and making them at start would bring OpenGL
// into every start (a third of a second and more before the window shows)
// for a window most sessions never open: it makes them when it first loads
// the login window (login_backend_loader.cpp).
enum class EngineGraphics { SharedOpenGL, Unshared };

// What the web engine needs before the application object exists: the
// graphics it is given, and, for a process running as root, where the
// engine's sandbox cannot start at all, the sandbox turned off (with a notice
// on standard error) unless the environment already decides. Creates nothing
// of the engine itself. Main thread, before QApplication.
void prepare_web_engine(EngineGraphics graphics = EngineGraphics::SharedOpenGL);

}  // namespace app::web_auth
