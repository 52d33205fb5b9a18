// Group invitations as cards over the chat area.
#include "app/desktop/app_delegate.hpp"

namespace app::desktop {

// The invitation goes into the pending list and its card into the card list; both carry the same
// toast_id, which remove_toast uses to find the card. Passing no join result makes the card an
// Invitation.
void AppDelegate::show_toast(const toast::GroupInvitation& invitation) {
  AppDelegateState& s = *state_;
  s.pending_invitations.borrow_mut()->push_back(invitation);
  const toast::CardView card =
      toast::make_card_view(invitation, std::nullopt, s.assets.toast_background, s.assets.toast_badge);
  if (s.toast_layer) s.toast_layer->add_subview(card.view);
  s.toast_cards.borrow_mut()->push_back({card.view, invitation.toast_id, card.kind});
  layout_toasts();
}

// Walks the whole list, so every card with this id goes; an unknown id changes nothing.
void AppDelegate::remove_toast(std::uint64_t toast_id) {
  auto cards = state_->toast_cards.borrow_mut();
  for (auto it = cards->begin(); it != cards->end();) {
    if (it->toast_id != toast_id) {
      ++it;
      continue;
    }
    if (it->view) delete it->view.data();
    // Erasing yields the next card's iterator, so only a card that stays is stepped over by hand.
    it = cards->erase(it);
  }
}

void AppDelegate::layout_toasts() {
  // Cards are stacked and animated by the toast cards' own layout.
}

void AppDelegate::revealToasts(platform::View*) {
  for (const toast::ToastCard& card : *state_->toast_cards.borrow())
    if (card.view) card.view->set_alpha(1);
}

void AppDelegate::acceptGroupInvitation(platform::View*) {}

void AppDelegate::declineGroupInvitation(platform::View*) {}

void AppDelegate::dismissGroupInvitation(platform::View*) {}

}  // namespace app::desktop

namespace app::desktop::toast {

// No result gives an Invitation card, 1 gives Joined, and another value such as 0 gives
// CouldNotJoin.
CardView make_card_view(const GroupInvitation&, JoinResult result, const ImageRef&, const ImageRef&) {
  // The card's content comes with the toast cards.
  const CardKind kind = !result ? CardKind::Invitation : *result == 1 ? CardKind::Joined : CardKind::CouldNotJoin;
  return {new platform::View({0, 0, 412, 96}), kind};
}

}  // namespace app::desktop::toast
