#pragma once

namespace app::desktop {

// The program's start on the main thread: the deployment settings, the
// network thread, settings, images, the state record and the delegate, then
// the window and the event loop. Returns the event loop's exit status, or 1
// after writing the reason to standard error when the deployment file named
// by VALTRICE_DEPLOYMENT cannot be used.
int run(int argc, char** argv);

}  // namespace app::desktop
