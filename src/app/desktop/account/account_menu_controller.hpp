#pragma once

#include "app/desktop/controls/pointer_button.hpp"
#include "app/desktop/controls/window_actions.hpp"
#include "app/desktop/account/account_status.hpp"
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

class AccountMenuController : public ChangeListener, public OverlayListener {
 public:
  // The button shows the user's portrait in the current channel, as
  // `model`'s member lists name it, from `portraits`.
  AccountMenuController(const ChatWindowModel& model, BorrowCell<Portraits>& portraits, const AppAssets& assets)
      : model_(model), portraits_(portraits), assets_(assets) {}

  // Another channel, or its member list, may show another portrait.
  void window_changed(const WindowChanges& changes) override;
  // The button's portrait for the current channel, else the placeholder.
  void show_account_portrait();

  // A panel closes the menu and takes the account button away until the
  // last panel has closed.
  void overlay_opening() override;
  void overlays_all_closed() override;

  // Builds the menu, hidden, over `content`; its buttons reach `actions`.
  void build(WindowActions& actions, platform::View* content);
  // Builds the account button in `chrome`'s top-right corner.
  void build_button(WindowActions& actions, platform::View* chrome);

  // The name (also its tooltip), the status line in its colour, SIGN OUT
  // enabled or not, and the portrait (`portrait`, else the placeholder).
  void show_text(const AccountMenuText& text, ImageRef portrait, const ImageRef& placeholder);
  bool shown() const;
  // Drops the menu down (the caller has drawn its text first).
  void show();
  // Fades the menu out; nothing while it is hidden or already closing.
  void hide();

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
  const ChatWindowModel& model_;
  BorrowCell<Portraits>& portraits_;
  const AppAssets& assets_;
};

}  // namespace app::desktop
