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

}  // namespace app::desktop
