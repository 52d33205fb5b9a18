#pragma once

namespace app::desktop {

// The program's start on the main thread: settings, images, the state
// record and the delegate, then the window and the event loop. Returns the
// event loop's exit status.
int run(int argc, char** argv);

}  // namespace app::desktop
