#pragma once

class QObject;

namespace app::desktop {

// How long a termination request (SIGTERM, SIGINT) waits for the orderly
// quit before the program ends the system's way.
inline constexpr unsigned kTerminationGraceSeconds = 10;

// Makes a termination request end the program as quitting does: the
// handler only writes a byte, and the event loop quits when it reads it, so
// the network thread is told to shut down and the window closes in order.
// Whatever the main thread is doing, the program still ends: when it has
// not ended `kTerminationGraceSeconds` after the first request, or at a
// second request, it ends at once by the signal itself. Main thread, once,
// before the event loop runs; `parent` owns the notifier.
void quit_on_termination_signals(QObject* parent);

// How long the end of the program waits for work on threads of its own
// (release notes being laid out in the application's fonts) to stop at its
// next step before the application goes.
inline constexpr unsigned kTeardownWaitMilliseconds = 500;

// The end of the program once its event loop has returned `status` and its
// window is gone, before the application is torn down: returns `status`
// when the work on threads of its own has stopped, or ends the program
// with it at once, without the rest of its teardown, when that work
// outlasts `kTeardownWaitMilliseconds`. What must outlive the program is
// kept by then: the settings are written as they change and the network
// thread has ended. Main thread.
int settle_before_teardown(int status);

}  // namespace app::desktop
