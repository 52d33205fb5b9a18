#pragma once

#include <QString>

#include <optional>
#include <string>

#include "app/connection/client_command.hpp"
#include "app/connection/client_event.hpp"
#include "app/desktop/connection/connection_controller.hpp"
#include "app/desktop/controls/pointer_button.hpp"
#include "app/desktop/controls/window_actions.hpp"
#include "app/desktop/account/account_status.hpp"
#include "app/desktop/account/settings_opener.hpp"
#include "app/desktop/controls/piece.hpp"
#include "app/desktop/controls/resources.hpp"
#include "app/desktop/model/borrow_cell.hpp"
#include "app/desktop/model/change_dispatcher.hpp"
#include "app/desktop/overlays/overlay_controller.hpp"
#include "app/platform/image_view.hpp"
#include "app/platform/label.hpp"
#include "app/platform/view.hpp"

namespace app::desktop {

// The account menu that drops down from the account button: owns its
// views and its closing animation, draws what the model says of the
// account, and sends its buttons' actions to the window. Main thread only.
class ChatWindowModel;

struct TimeFormatter;

// What signing out asks of every area of the window, which the shell alone
// reaches. Main thread only.
class SignOutListener {
 public:
  virtual ~SignOutListener() = default;
  // SIGN OUT was pressed and its command sent: every area of the window
  // forgets the account (the web login's data, the chat state, the
  // account's lists and what was typed for it) and draws the current tab
  // again.
  virtual void forget_signed_out_account() = 0;
};

class AccountMenuController : public ChangeListener, public OverlayListener, public SignOutWatch {
 public:
  // The button shows the user's portrait in the current channel, as
  // `model`'s member lists name it, from `portraits`. The menu opens only
  // while no panel of `overlays` is up; SETTINGS opens `settings`; SIGN OUT
  // goes to `commands`, the rest of the window hears of it through
  // `window`, and its failure is a line of the current tab, stamped by
  // `clock`, whose change goes out through `changes`.
  AccountMenuController(ChatWindowModel& model, ChangeDispatcher& changes, const TimeFormatter& clock,
                        BorrowCell<Portraits>& portraits, const AppAssets& assets, const OverlayController& overlays,
                        ConnectionController& connection, connection::CommandSender& commands, SettingsOpener& settings,
                        SignOutListener& window)
      : model_(model),
        changes_(changes),
        clock_(clock),
        portraits_(portraits),
        assets_(assets),
        overlays_(overlays),
        connection_(connection),
        commands_(commands),
        settings_(settings),
        window_(window) {}

  // A new stage redraws the menu's texts; another channel, or its member
  // list, may show another portrait.
  void window_changed(const WindowChanges& changes) override;
  // The button's portrait for the current channel, else the placeholder.
  void show_account_portrait();

  // A panel closes the menu and takes the account button away until the
  // last panel has closed.
  void overlay_opening() override;
  void overlays_all_closed() override;

  // The menu's SETTINGS: the menu closes and the settings panel opens.
  void open_settings();

  // Builds the menu, hidden, over `content`; its buttons hover as
  // `actions` says.
  void build(WindowActions& actions, platform::View* content);
  // Builds the account button in `chrome`'s top-right corner.
  void build_button(WindowActions& actions, platform::View* chrome);

  // The name (also its tooltip), the status line in its colour, SIGN OUT
  // enabled or not, and the portrait (`portrait`, else the placeholder).
  void show_text(const AccountMenuText& text, ImageRef portrait, const ImageRef& placeholder);
  bool shown() const;
  // While the menu is open and not closing it covers the window and holds
  // its keyboard, as a panel does: its overlay; null otherwise.
  const platform::View* keyboard_cover() const {
    return shown() && !account_menu_closing ? account_menu_overlay.get() : nullptr;
  }
  // Drops the menu down (the caller has drawn its text first).
  void show();
  // Fades the menu out; nothing while it is hidden or already closing.
  void hide();

  // ---- The menu's actions and signing out (account_actions.cpp) ----
  // The menu's name, status line, portrait and SIGN OUT for the stage and
  // the user's own member in the current tab.
  void refresh();
  // Drops the menu down, drawn afresh, or closes it when it is shown;
  // nothing while a panel is up.
  void toggle();
  // Sends SIGN OUT, has the window forget the account, and waits for the
  // network thread to remove the saved sign-in.
  void sign_out();
  // The network thread's answer to a sign-out: the sign-out's own failure
  // (the saved sign-in stayed) or the offline stage; a session's failure
  // while a sign-out waits ends only that session, which the user was
  // leaving. True when the event belonged to the sign-out; the connection
  // area then shows nothing else for it.
  bool sign_out_took_failure(const connection::ClientEvent::Failure& failure) override;
  bool sign_out_took_offline() override;
  // The overlay and the transcript say the saved sign-in stayed, and why.
  void show_sign_out_failure(const std::string& reason);

  // The button in the chat chrome's top-right corner that opens the menu.
  Piece<PointerButton> account_button{"account button"};
  Piece<platform::ImageView> account_menu_portrait{"account menu portrait"};
  Piece<platform::Label> account_menu_name{"account menu name"};
  Piece<platform::Label> account_menu_detail{"account menu detail"};
  Piece<PointerButton> account_menu_sign_out_button{"account menu sign-out button"};
  Piece<platform::View> account_menu_scan{"account menu scan"};
  Piece<platform::View> account_menu_panel{"account menu panel"};
  Piece<platform::View> account_menu_overlay{"account menu overlay"};
  // The menu is fading out (set by hide, cleared by show).
  bool account_menu_closing = false;

 private:
  ChatWindowModel& model_;
  ChangeDispatcher& changes_;
  const TimeFormatter& clock_;
  BorrowCell<Portraits>& portraits_;
  const AppAssets& assets_;
  const OverlayController& overlays_;
  ConnectionController& connection_;
  connection::CommandSender& commands_;
  SettingsOpener& settings_;
  SignOutListener& window_;
  // SIGN OUT was sent and the network thread has not answered yet. Its
  // answer is a stage 0, after a failure of its own when the saved sign-in
  // stays. A session that ends on its own failure before the thread took
  // the sign-out sends its own stage 0 first: `session_ending` until then.
  struct PendingSignOut {
    bool session_ending = false;
  };
  std::optional<PendingSignOut> sign_out_;
};

}  // namespace app::desktop
