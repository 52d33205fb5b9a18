#pragma once

#include "app/platform/box.hpp"
#include "app/platform/view.hpp"

// The window's construction: each function builds one part of it once,
// stores the pieces it must reach again in the delegate's state (a second
// build is fatal, "tab bar is built once") and leaves panels hidden.
// `content` is the main window's content view. Main thread only.
namespace app::desktop {

class AppDelegate;
class ModalShield;
class ModalWindow;

// The settings panel, the largest of the panels.
inline constexpr platform::Size kSettingsPanelSize{944, 620};
// Room kept around the largest panel at the window's least size: its halo
// reaches 8 points past its edge, and 10 while it closes.
inline constexpr double kPanelMargin = 10;
// The least content the main window can be made: every panel, centred,
// stays inside it with its halo.
inline constexpr platform::Size kMinimumContentSize{kSettingsPanelSize.width + 2 * kPanelMargin,
                                                    kSettingsPanelSize.height + 2 * kPanelMargin};

// The menu bar and the 1180 x 780 main window (not yet shown or stored).
ModalWindow* build_main_window(AppDelegate& delegate);
// The chat chrome: tab bar, account button, chat panel with the background
// scene and the transcript, roster column, composer, friends button with
// its badge, toast layer.
void build_chat_area(AppDelegate& delegate, platform::View* content);
// The account button in the chat chrome's top-right corner.
void build_account_button(AppDelegate& delegate, platform::View* chrome);
// The account menu overlay.
void build_account_menu(AppDelegate& delegate, platform::View* content);
// The friends panel with its list and conversation pages.
void build_friends_panel(AppDelegate& delegate, platform::View* content);
// The join dialog, and after it the settings panel.
void build_join_dialog(AppDelegate& delegate, platform::View* content);
// The settings panel's frame, pages and privacy list.
void build_settings_frame(AppDelegate& delegate, platform::View* content);
// The update panel, stored as the state's UpdateUi.
void build_update_panel(AppDelegate& delegate, platform::View* content);
void build_connection_overlay(AppDelegate& delegate, platform::View* content);
void build_disconnect_warning(AppDelegate& delegate, platform::View* content);

// Pieces the constructions share.

// An overlay that swallows all input over the content view, with a dimmer
// of `dimmer_fill` over all of it; both follow the content view's size.
struct ShieldedOverlay {
  ModalShield* overlay = nullptr;
  platform::Box* dimmer = nullptr;
};
ShieldedOverlay make_shielded_overlay(platform::View* content, platform::Color dimmer_fill);
// A panel of `size` centred in `overlay`, staying centred as it resizes.
// It goes into the overlay at once, so that its frame's shadow and glows
// find their place beside it.
platform::View* add_centred_modal(platform::View* overlay, platform::Size size);

}  // namespace app::desktop
