#pragma once

#include "app/desktop/overlays/overlay_frame.hpp"
#include "app/platform/box.hpp"
#include "app/platform/view.hpp"

// The window's construction where it spans several areas; each area's
// controller builds its own views and panel, and this places them. Each part is built once (a second build
// is fatal, "tab bar is built once") and panels are left hidden. `content`
// is the main window's content view. Main thread only.
namespace app::desktop {

class AppDelegate;
class ModalShield;
class ModalWindow;

// The menu bar and the 1180 x 780 main window (not yet shown or stored).
ModalWindow* build_main_window(AppDelegate& delegate);
// The chat chrome, as each area builds its part of it, placed in the order
// they stack: the chat area's chrome with its tab bar, the account button,
// the chat panel with the background scene and the transcript (showing the
// chosen scene), the roster column, the composer, the friends button with
// its badge, and the toast layer over them all.
void build_chat_area(AppDelegate& delegate, platform::View* content);

}  // namespace app::desktop
