#pragma once

#include "app/desktop/overlays/overlay_frame.hpp"
#include "app/platform/box.hpp"
#include "app/platform/view.hpp"

// The window's construction where it spans several areas; each area's
// controller builds its own panel. Each part is built once (a second build
// is fatal, "tab bar is built once") and panels are left hidden. `content`
// is the main window's content view. Main thread only.
namespace app::desktop {

class AppDelegate;
class ModalShield;
class ModalWindow;

// The menu bar and the 1180 x 780 main window (not yet shown or stored).
ModalWindow* build_main_window(AppDelegate& delegate);
// The chat chrome: tab bar, account button, chat panel with the background
// scene and the transcript, roster column, composer, friends button with
// its badge, toast layer.
void build_chat_area(AppDelegate& delegate, platform::View* content);

}  // namespace app::desktop
