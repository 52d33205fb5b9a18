#pragma once

#include <cstdint>
#include <vector>

#include "app/connection/client_command.hpp"
#include "app/desktop/controls/window_actions.hpp"
#include "app/desktop/model/change_dispatcher.hpp"
#include "app/desktop/overlays/overlay_controller.hpp"
#include "app/desktop/controls/piece.hpp"
#include "app/desktop/controls/resources.hpp"
#include "app/desktop/toasts/toast.hpp"
#include "app/platform/view.hpp"

namespace app::desktop {

class SocialModel;

// The invitation cards over the chat area: which cards are on screen, in
// which slot, sliding and fading; the invitations themselves are the
// social model's. Main thread only.
class ToastController : public ChangeListener, public OverlayListener {
 public:
  // A panel takes every click of the window, and the friends panel lies
  // over the cards' corner: the cards wait out of sight until the panels
  // are closed, to be read and answered.
  void overlay_opening() override;
  void overlays_all_closed() override;

  // `target` receives the cards' buttons and the reveal; the social
  // model's answers go to `changes`, the invitations' answers to `commands`.
  ToastController(WindowActions& target, SocialModel& social, ChangeDispatcher& changes,
                  connection::CommandSender& commands, const AppAssets& assets);

  // ---- The invitations (toast_actions.cpp) ----
  // Shows the invitation's card; a fourth card pushes the oldest out with
  // its invitation.
  void show_invitation(toast::GroupInvitation invitation);
  // The card and every invitation with `tag` go; the others restack.
  void dismiss_invitation(std::uint64_t tag);
  // Sends the answer to invitation `tag` and takes its card away.
  void answer_invitation(std::uint64_t tag, bool accept);
  // Removes every card and forgets the invitations unanswered.
  void clear_invitations();
  // The toast preview's cards: three invitations, then a refused join and
  // a joined group in place of the first two.
  void show_samples();
  // A card's buttons: `button`'s tag is its invitation's; a negative one
  // answers nothing.
  void accept_invitation(const platform::View* button);
  void decline_invitation(const platform::View* button);
  void dismiss_card(const platform::View* button);

  // Invitations come, are renamed and go as the social model says.
  void social_changed(const SocialChanges& changes) override;

  // Shows the card of the model's invitation `tag`; a fourth card pushes
  // the oldest out with its invitation.
  void show(std::uint64_t tag);
  // Shows a join result for `invitation` in a card of its own.
  void show_result(const toast::GroupInvitation& invitation, toast::CardKind kind);
  // Takes the first card with `tag` out of the layer.
  void remove(std::uint64_t tag);
  // The card of invitation `tag` shows the name its group now has,
  // rebuilt in its place.
  void rename(std::uint64_t tag);
  // Removes every card.
  void clear();
  // Moves every card to its slot: shown ones slide, new ones wait 34 points
  // to the right of theirs, and cards with no room wait out of sight.
  void layout();
  // The chat area changed size: when its height did, the cards with room
  // change too. Main thread; called by the toast layer.
  void layer_resized();
  // Fades newly added cards in.
  void reveal();

  // Builds the layer the cards float in over the chat panel, on top of
  // `chrome` (the chat chrome): clicks between cards reach the transcript
  // beneath. Once only.
  void build_layer(platform::View* chrome);
  // The layer the cards float in over the chat area.
  Piece<platform::View> toast_layer{"toast layer"};

  // The cards on screen in arrival order, oldest first.
  const std::vector<toast::ToastCard>& toast_cards() const { return toast_cards_; }

 private:
  platform::Size layer_size() const;
  // Both layouts place every card by the same slots, from the cards'
  // heights and the layer's size.
  std::vector<std::optional<platform::Rect>> card_places() const;
  void add(toast::ToastCard card);
  // What the cards' buttons do: this controller answers them.
  toast::CardTriggers card_triggers();

  WindowActions& target_;
  SocialModel& social_;
  ChangeDispatcher& changes_;
  connection::CommandSender& commands_;
  const AppAssets& assets_;
  std::vector<toast::ToastCard> toast_cards_;
  // The toast layer's height at the last layout for a resize.
  double toast_layer_height_ = 0;
};

}  // namespace app::desktop
