// Group invitations as cards over the chat area: at most three, the oldest
// lowest; answering one sends the answer and takes the card away.
#include <QTimer>

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "app/desktop/controls/animation_helpers.hpp"
#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/controls/builders.hpp"
#include "app/desktop/controls/palette.hpp"

namespace app::desktop {

namespace toast {

// Works in two passes: back from the newest card to find the first one that fits, then forward
// from there to stack them upwards. The result has one entry per height in the same order, so
// callers index it by card position. Example: heights 161, 161, 161 in a layer 492 high grow the
// stack to 161 and 334; the third would need 24 + 507 = 531, more than 468, so the loop stops with
// `first` at 1.
std::vector<std::optional<platform::Rect>> card_slots(const std::vector<double>& heights, platform::Size layer) {
  constexpr double kMargin = 24;
  constexpr double kGap = 12;
  // The newest cards, counted down from the last, while their stack fits.
  std::size_t first = heights.size();
  double stack = 0;
  while (first > 0) {
    // The gap counts only between cards, so the first card tried adds none.
    const double next = stack + (stack > 0 ? kGap : 0) + heights[first - 1];
    // Stopping at the first card that does not fit keeps the waiting ones an unbroken run of the
    // oldest, even if a shorter one further back would fit.
    if (kMargin + next > layer.height - kMargin) break;
    stack = next;
    --first;
  }
  // Starts with `first` empty entries for the waiting cards, which keeps the index of each later
  // entry equal to that of its card.
  std::vector<std::optional<platform::Rect>> places(first);
  double offset = 0;
  for (std::size_t i = first; i < heights.size(); ++i) {
    places.push_back(platform::Rect{layer.width - kCardWidth - kMargin, kMargin + offset, kCardWidth, heights[i]});
    offset += heights[i] + kGap;
  }
  return places;
}

// Width and height match those of the card's slot, so a card moving between the two changes only
// its position.
platform::Rect waiting_place(double height, platform::Size layer) { return {layer.width, 24, kCardWidth, height}; }

// The buttons carry only the tag, which the action methods use to find the card and invitation
// again. The caller puts the view in a layer and places it.
ToastCard make_card_view(WindowActions& target, const GroupInvitation& invitation, CardKind kind,
                         const ImageRef& background, const ImageRef& badge) {
  // Badge and texts are placed from `h` downwards, so they sit at the same distance from the top
  // edge in both kinds: the title starts at y 117 of 161 or 76 of 120. The button row uses fixed
  // distances from the bottom instead.
  const double h = kind == CardKind::Invitation ? kInvitationHeight : kResultHeight;
  auto* card = new platform::View({0, 0, kCardWidth, h});
  // The flexible left margin keeps the card at its distance from the right edge when the layer's
  // width changes, which is why toast_layer_resized can ignore the width.
  card->set_autoresizing_mask(platform::mask::min_x);
  if (background) {
    auto* image = new platform::ImageView(card->bounds(), background);
    image->set_scaling(platform::ImageScaling::AxesIndependently);
    image->set_autoresizing_mask(platform::mask::fill);
    card->add_subview(image);
  } else {
    card->add_subview(make_box(card->bounds(), {0.043, 0.07, 0.101, 1.0}, palette::accent_line, 1.0, 2.0));
  }
  if (badge) card->add_subview(new platform::ImageView({24, h - 89, 56, 58}, badge));

  struct Texts {
    const char* title;
    platform::Color color;
    std::string body;
  };
  const Texts texts = [&]() -> Texts {
    switch (kind) {
      case CardKind::Joined: return {"Joined", {0.28, 0.82, 0.52, 1.0}, "Added to your channel tabs."};
      case CardKind::JoinFailed:
        return {"Could not join", {0.95, 0.44, 0.36, 1.0}, "Battle.net turned the request down."};
      case CardKind::Invitation: break;
    }
    // Reached for an invitation, whose case leaves the switch. The sentence ends in "to" because
    // the group's name follows in the label below it.
    return {"Group invitation", palette::accent_line,
            fmt::format("{} invited you to", invitation.inviter.value_or("A player"))};
  }();
  card->add_subview(make_label(QString::fromUtf8(texts.title), {98, h - 44, 260, 20}, 12.5, true, texts.color));
  card->add_subview(
      make_label(QString::fromStdString(texts.body), {98, h - 67, 290, 21}, 13, false, palette::secondary_text));
  // Without a name the card shows the id, such as "Group 42", until name_invitation_cards builds
  // it again with the name.
  const QString group =
      QString::fromStdString(invitation.group_name.value_or(fmt::format("Group {}", invitation.group_id)));
  StaticLabel* detail = make_label(group, {98, h - 96, 290, 27}, 16, true, palette::primary_text);
  // A long name keeps to its line; the tooltip holds it whole.
  detail->set_truncates_tail(true);
  detail->set_tool_tip(group);
  card->add_subview(detail);

  // A tag past what a button holds answers nothing rather than another card.
  const int tag = invitation.tag <= std::uint64_t(std::numeric_limits<int>::max()) ? int(invitation.tag) : -1;
  if (kind == CardKind::Invitation) {
    PointerButton* accept =
        make_action_button(target, QStringLiteral("Accept"), Action::acceptGroupInvitation, {284, 15, 104, 38}, true);
    accept->set_tag(tag);
    card->add_subview(accept);
    PointerButton* decline = make_action_button(target, QStringLiteral("Decline"), Action::declineGroupInvitation,
                                                {174, 15, 104, 38}, false);
    decline->set_tag(tag);
    card->add_subview(decline);
  } else {
    auto* close = new PointerButton(QStringLiteral("\u00D7"), &target, Action::dismissGroupInvitation);
    close->set_frame({364, h - 46, 24, 24});
    close->set_bordered(false);
    close->set_title_font(platform::font(platform::FontName::EurostileBold, 16));
    close->set_content_tint(palette::secondary_text);
    close->set_tag(tag);
    card->add_subview(close);
  }
  // The card keeps the full 64-bit tag even when its buttons hold -1, so remove_toast can still
  // find it. It starts unrevealed, which makes layout_toasts treat it as new.
  return {card, invitation.tag, h, false, kind};
}

}  // namespace toast

namespace {

// The tag of a card's button, or none for a negative one.
std::optional<std::uint64_t> card_tag(const platform::View* sender) {
  // A card whose tag did not fit its buttons gives them -1, so pressing them ends here.
  if (!sender || sender->tag() < 0) return std::nullopt;
  return std::uint64_t(sender->tag());
}

platform::Size layer_size(const AppDelegateState& s) {
  // Without a layer the size is zero, in which card_slots finds no room for a card.
  if (!s.toast_layer) return {};
  const platform::Rect bounds = s.toast_layer->bounds();
  return {bounds.width, bounds.height};
}

// Both layouts place every card by the same slots, from the cards' heights
// and the layer's size.
std::vector<std::optional<platform::Rect>> card_places(const AppDelegateState& s) {
  std::vector<double> heights;
  for (const toast::ToastCard& card : *s.toast_cards.borrow()) heights.push_back(card.height);
  // Entry i is the place of card i, so the card list must not change between this call and the use
  // of its result.
  return toast::card_slots(heights, layer_size(s));
}

}  // namespace

// Makes room first, then adds the card and its invitation, and lays out last so that the new card
// counts in the stack. Without a layer the invitation is dropped and neither list changes.
void AppDelegate::show_toast(toast::GroupInvitation invitation) {
  AppDelegateState& s = *state_;
  platform::View* layer = s.toast_layer.get();
  if (!layer) return;
  for (;;) {
    std::optional<toast::ToastCard> oldest;
    {
      // The mutable borrow ends with this block, before the view is removed and the invitation
      // list is borrowed.
      auto cards = s.toast_cards.borrow_mut();
      if (cards->size() < toast::kMostCards) break;
      oldest = std::move(cards->front());
      cards->erase(cards->begin());
    }
    remove_view_block(oldest->view)();
    // The invitation goes with its card, as no button is left to answer it.
    std::erase_if(*s.group_invitations.borrow_mut(),
                  [&](const toast::GroupInvitation& i) { return i.tag == oldest->tag; });
  }
  toast::ToastCard card = toast::make_card_view(*this, invitation, toast::CardKind::Invitation,
                                                s.assets.toast_background, s.assets.toast_badge);
  // Stays transparent until revealToasts fades it in.
  card.view->set_alpha(0);
  layer->add_subview(card.view);
  // Moved only now, since make_card_view had to read it first.
  s.group_invitations.borrow_mut()->push_back(std::move(invitation));
  s.toast_cards.borrow_mut()->push_back(std::move(card));
  layout_toasts();
}

// Takes away the card and its view only: the invitation stays and the other cards keep their
// places until the caller deals with both. An unknown tag changes nothing.
void AppDelegate::remove_toast(std::uint64_t tag) {
  QPointer<platform::View> view;
  {
    auto cards = state_->toast_cards.borrow_mut();
    const auto it = std::find_if(cards->begin(), cards->end(), [&](const toast::ToastCard& c) { return c.tag == tag; });
    if (it == cards->end()) return;
    // Copied out because erasing the entry ends the life of the pointer held in it.
    view = it->view;
    cards->erase(it);
  }
  remove_view_block(view)();
}

// Also serves a card that has no invitation, as the erase then finds nothing. The layout comes
// last so that the remaining cards close the gap.
void AppDelegate::dismiss_group_invitation(std::uint64_t tag) {
  remove_toast(tag);
  std::erase_if(*state_->group_invitations.borrow_mut(), [&](const toast::GroupInvitation& i) { return i.tag == tag; });
  layout_toasts();
}

// The command needs the group's id, which is copied before the dismissal erases the invitation. A
// further press with the same tag then finds no invitation and sends nothing.
void AppDelegate::answer_group_invitation(std::uint64_t tag, bool accept) {
  std::optional<std::uint32_t> group;
  for (const toast::GroupInvitation& i : *state_->group_invitations.borrow()) {
    if (i.tag == tag) {
      group = i.group_id;
      break;
    }
  }
  if (!group) return;
  send_command(connection::ClientCommand::AnswerGroupInvitation{*group, accept});
  dismiss_group_invitation(tag);
}

// Moves cards to match the current list and layer height. Revealed cards slide; unrevealed ones
// are still transparent, so they are set down at once and left to revealToasts.
void AppDelegate::layout_toasts() {
  AppDelegateState& s = *state_;
  if (!s.toast_layer) return;
  const std::vector<std::optional<platform::Rect>> places = card_places(s);
  const platform::Size layer = layer_size(s);
  const auto cards = s.toast_cards.borrow();
  bool reveal = false;
  for (std::size_t i = 0; i < cards->size(); ++i) {
    const toast::ToastCard& card = (*cards)[i];
    if (!card.view) continue;
    if (!places[i]) {
      // No room in a short chat area: the card waits out of sight, and
      // slides back in when there is room again.
      const platform::Rect away = toast::waiting_place(card.height, layer);
      // `revealed` stays true while the card waits, so it later slides back without another fade.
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
      // Starts 34 points right of its slot, the distance revealToasts slides it: for a slot at x
      // 378 it begins at 412.
      slot.x += 34;
      card.view->set_frame(slot);
      reveal = true;
    }
  }
  // A new card, or one that waited for room since it came, fades and
  // slides in a moment later.
  if (reveal) QTimer::singleShot(10, this, [this] { perform(Action::revealToasts, nullptr); });
}

void AppDelegate::toast_layer_resized() {
  // Only the height decides which cards have room; the width is followed
  // by the cards' own flexible left margin.
  AppDelegateState& s = *state_;
  const double height = layer_size(s).height;
  // Leaving early keeps a change of width alone from starting the frame animations again.
  if (height == s.toast_layer_height) return;
  s.toast_layer_height = height;
  layout_toasts();
}

// Works out the places afresh, because cards may have come or gone since layout_toasts started the
// timer. A card without room stays unrevealed, and a later layout that finds room for it starts
// another reveal.
void AppDelegate::revealToasts(platform::View*) {
  AppDelegateState& s = *state_;
  if (!s.toast_layer) return;
  const std::vector<std::optional<platform::Rect>> places = card_places(s);
  auto cards = s.toast_cards.borrow_mut();
  for (std::size_t i = 0; i < cards->size(); ++i) {
    toast::ToastCard& card = (*cards)[i];
    if (card.revealed || !card.view || !places[i]) continue;
    // Set along with the animations, so that a layout during them slides the card on instead of
    // putting it back at its starting offset.
    card.revealed = true;
    platform::animate_frame(card.view, *places[i], 0.22);
    platform::animate_alpha(card.view, 1.0, 0.22);
  }
}

// Fills in the name on this group's unnamed invitations, then swaps each one's card for a newly
// built one. The names are stored even when there is no layer to show cards in.
void AppDelegate::name_invitation_cards(std::uint32_t group_id, const std::string& name) {
  AppDelegateState& s = *state_;
  std::vector<toast::GroupInvitation> named;
  for (toast::GroupInvitation& i : *s.group_invitations.borrow_mut()) {
    if (i.group_id != group_id || i.group_name) continue;
    i.group_name = name;
    // Copies let the cards be built below without holding the invitation list.
    named.push_back(i);
  }
  platform::View* layer = s.toast_layer.get();
  if (!layer) return;
  for (const toast::GroupInvitation& invitation : named) {
    toast::ToastCard fresh = toast::make_card_view(*this, invitation, toast::CardKind::Invitation,
                                                   s.assets.toast_background, s.assets.toast_badge);
    const std::vector<std::optional<platform::Rect>> places = card_places(s);
    QPointer<platform::View> old;
    std::optional<platform::Rect> slot;
    {
      auto cards = s.toast_cards.borrow_mut();
      const auto card = std::find_if(cards->begin(), cards->end(),
                                     [&](const toast::ToastCard& c) { return c.tag == invitation.tag; });
      if (card == cards->end()) {
        // The invitation has no card to replace, so the view just built is discarded; it was never
        // put in a layer.
        remove_view_block(fresh.view)();
        continue;
      }
      old = card->view;
      if (old) {
        fresh.view->set_frame(old->frame());
        fresh.view->set_alpha(old->alpha());
      }
      card->view = fresh.view;
      card->height = fresh.height;
      // A revealed card may be sliding and fading in, or moving to a new
      // slot: those animations go with the old view, so the new one takes
      // them up from where the old one stood. An unrevealed one waits for
      // the reveal, which moves whichever view the card holds. A revealed
      // card with no room heads for its waiting place instead.
      if (card->revealed) {
        const std::optional<platform::Rect>& place = places[std::size_t(card - cards->begin())];
        slot = place ? *place : toast::waiting_place(card->height, layer_size(s));
      }
    }
    layer->add_subview(fresh.view);
    remove_view_block(old)();
    if (slot) {
      // Animates only what has not yet arrived, so a card at rest is swapped without movement.
      if (fresh.view->frame() != *slot) platform::animate_frame(fresh.view, *slot, 0.16);
      if (fresh.view->alpha() != 1.0) platform::animate_alpha(fresh.view, 1.0, 0.16);
    }
  }
}

void AppDelegate::clear_toasts() {
  AppDelegateState& s = *state_;
  // The list is emptied before the first view goes, so the removals run on a local copy. With no
  // cards left, no layout is needed.
  std::vector<toast::ToastCard> cards = std::exchange(*s.toast_cards.borrow_mut(), {});
  for (toast::ToastCard& card : cards) remove_view_block(card.view)();
  s.group_invitations.borrow_mut()->clear();
}

void AppDelegate::acceptGroupInvitation(platform::View* sender) {
  if (const auto tag = card_tag(sender)) answer_group_invitation(*tag, true);
}

void AppDelegate::declineGroupInvitation(platform::View* sender) {
  if (const auto tag = card_tag(sender)) answer_group_invitation(*tag, false);
}

// Closes the card without sending an answer.
void AppDelegate::dismissGroupInvitation(platform::View* sender) {
  if (const auto tag = card_tag(sender)) dismiss_group_invitation(*tag);
}

}  // namespace app::desktop
