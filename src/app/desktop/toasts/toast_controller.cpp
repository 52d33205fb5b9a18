#include "app/desktop/toasts/toast_controller.hpp"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "app/desktop/controls/animation_helpers.hpp"
#include "app/desktop/controls/pass_through_view.hpp"
#include "app/desktop/model/social_model.hpp"
#include "app/platform/animation.hpp"

namespace app::desktop {

ToastController::ToastController(WindowActions& target, SocialModel& social, ChangeDispatcher& changes,
                                 connection::CommandSender& commands, const AppAssets& assets)
    : target_(target), social_(social), changes_(changes), commands_(commands), assets_(assets) {}

platform::Size ToastController::layer_size() const {
  if (!toast_layer) return {};
  const platform::Rect bounds = toast_layer->bounds();
  return {bounds.width, bounds.height};
}

std::vector<std::optional<platform::Rect>> ToastController::card_places() const {
  std::vector<double> heights;
  for (const toast::ToastCard& card : toast_cards_) heights.push_back(card.height);
  return toast::card_slots(heights, layer_size());
}

void ToastController::show(std::uint64_t tag) {
  platform::View* layer = toast_layer.get();
  if (!layer) {
    // Without a layer no card shows, and nobody could answer it.
    (void)social_.remove_invitation(tag);
    return;
  }
  while (toast_cards_.size() >= toast::kMostCards) {
    const toast::ToastCard oldest = toast_cards_.front();
    toast_cards_.erase(toast_cards_.begin());
    remove_view_block(oldest.view)();
    // Its card is gone already; the new one lays the others out.
    (void)social_.remove_invitation(oldest.tag);
  }
  const toast::GroupInvitation* invitation = social_.invitation(tag);
  if (!invitation) return;
  add(toast::make_card_view(target_, card_triggers(), *invitation, toast::CardKind::Invitation,
                            assets_.toast_background, assets_.toast_badge));
}

void ToastController::show_result(const toast::GroupInvitation& invitation, toast::CardKind kind) {
  if (!toast_layer) return;
  add(toast::make_card_view(target_, card_triggers(), invitation, kind, assets_.toast_background, assets_.toast_badge));
}

toast::CardTriggers ToastController::card_triggers() {
  return {[this](platform::View* sender) { accept_invitation(sender); },
          [this](platform::View* sender) { decline_invitation(sender); },
          [this](platform::View* sender) { dismiss_card(sender); }};
}

void ToastController::add(toast::ToastCard card) {
  card.view->set_alpha(0);
  toast_layer->add_subview(card.view);
  toast_cards_.push_back(std::move(card));
  layout();
}

void ToastController::remove(std::uint64_t tag) {
  const auto it =
      std::find_if(toast_cards_.begin(), toast_cards_.end(), [&](const toast::ToastCard& c) { return c.tag == tag; });
  if (it == toast_cards_.end()) return;
  const QPointer<platform::View> view = it->view;
  toast_cards_.erase(it);
  remove_view_block(view)();
}

void ToastController::layout() {
  if (!toast_layer) return;
  const std::vector<std::optional<platform::Rect>> places = card_places();
  const platform::Size layer = layer_size();
  bool reveal = false;
  for (std::size_t i = 0; i < toast_cards_.size(); ++i) {
    const toast::ToastCard& card = toast_cards_[i];
    if (!card.view) continue;
    if (!places[i]) {
      // No room in a short chat area: the card waits out of sight, and
      // slides back in when there is room again.
      const platform::Rect away = toast::waiting_place(card.height, layer);
      if (card.revealed)
        platform::animate_frame(card.view, away, 0.16);
      else
        card.view->set_frame(away);
      continue;
    }
    platform::Rect slot = *places[i];
    if (card.revealed) {
      platform::animate_frame(card.view, slot, 0.16);
    } else {
      slot.x += 34;
      card.view->set_frame(slot);
      reveal = true;
    }
  }
  // A new card, or one that waited for room since it came, fades and
  // slides in a moment later.
  if (reveal) {
    QTimer::singleShot(10, &target_, [this] { this->reveal(); });
  }
}

void ToastController::build_layer(platform::View* chrome) {
  auto* layer = new PassThroughView({22, 86, 814, 632}, [this, window = QPointer<WindowActions>(&target_)] {
    if (window) layer_resized();
  });
  layer->set_autoresizing_mask(platform::mask::fill);
  chrome->add_subview(layer);
  toast_layer.set(layer);
}

void ToastController::layer_resized() {
  // Only the height decides which cards have room; the width is followed
  // by the cards' own flexible left margin.
  const double height = layer_size().height;
  if (height == toast_layer_height_) return;
  toast_layer_height_ = height;
  layout();
}

void ToastController::reveal() {
  if (!toast_layer) return;
  const std::vector<std::optional<platform::Rect>> places = card_places();
  for (std::size_t i = 0; i < toast_cards_.size(); ++i) {
    toast::ToastCard& card = toast_cards_[i];
    if (card.revealed || !card.view || !places[i]) continue;
    card.revealed = true;
    platform::animate_frame(card.view, *places[i], 0.22);
    platform::animate_alpha(card.view, 1.0, 0.22);
  }
}

void ToastController::rename(std::uint64_t tag) {
  platform::View* layer = toast_layer.get();
  const toast::GroupInvitation* invitation = social_.invitation(tag);
  if (!layer || !invitation) return;
  const auto card =
      std::find_if(toast_cards_.begin(), toast_cards_.end(), [&](const toast::ToastCard& c) { return c.tag == tag; });
  if (card == toast_cards_.end()) return;
  toast::ToastCard fresh = toast::make_card_view(target_, card_triggers(), *invitation, toast::CardKind::Invitation,
                                                 assets_.toast_background, assets_.toast_badge);
  const std::vector<std::optional<platform::Rect>> places = card_places();
  const QPointer<platform::View> old = card->view;
  if (old) {
    fresh.view->set_frame(old->frame());
    fresh.view->set_alpha(old->alpha());
  }
  card->view = fresh.view;
  card->height = fresh.height;
  // A revealed card may be sliding and fading in, or moving to a new slot:
  // those animations go with the old view, so the new one takes them up
  // from where the old one stood. An unrevealed one waits for the reveal,
  // which moves whichever view the card holds. A revealed card with no room
  // heads for its waiting place instead.
  std::optional<platform::Rect> slot;
  if (card->revealed) {
    const std::optional<platform::Rect>& place = places[std::size_t(card - toast_cards_.begin())];
    slot = place ? *place : toast::waiting_place(card->height, layer_size());
  }
  layer->add_subview(fresh.view);
  remove_view_block(old)();
  if (slot) {
    if (fresh.view->frame() != *slot) platform::animate_frame(fresh.view, *slot, 0.16);
    if (fresh.view->alpha() != 1.0) platform::animate_alpha(fresh.view, 1.0, 0.16);
  }
}

void ToastController::clear() {
  std::vector<toast::ToastCard> cards = std::exchange(toast_cards_, {});
  for (toast::ToastCard& card : cards) remove_view_block(card.view)();
}

void ToastController::social_changed(const SocialChanges& changes) {
  namespace sc = social_change;
  for (const SocialChange& change : changes) {
    if (const auto* added = std::get_if<sc::InvitationAdded>(&change)) {
      show(added->tag);
    } else if (const auto* renamed = std::get_if<sc::InvitationRenamed>(&change)) {
      rename(renamed->tag);
    } else if (const auto* removed = std::get_if<sc::InvitationRemoved>(&change)) {
      remove(removed->tag);
      layout();
    } else if (std::holds_alternative<sc::InvitationsCleared>(change)) {
      clear();
    }
  }
}

void ToastController::overlay_opening() {
  if (toast_layer) toast_layer->set_hidden(true);
}

void ToastController::overlays_all_closed() {
  if (toast_layer) toast_layer->set_hidden(false);
}

}  // namespace app::desktop
