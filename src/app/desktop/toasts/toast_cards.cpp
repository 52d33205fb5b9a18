// The invitation cards' views and their slots over the chat area.
#include <fmt/format.h>

#include <limits>

#include "app/desktop/controls/builders.hpp"
#include "app/desktop/controls/palette.hpp"
#include "app/desktop/controls/pointer_button.hpp"
#include "app/desktop/toasts/toast.hpp"

namespace app::desktop {

namespace toast {

// The backward pass picks which cards fit and the forward pass gives them their places, with the
// result in the order of `heights`. ToastController relies on that order to match places to its
// cards by index. Example: three cards of 161 in a layer 632 high stack to 507, and 24 + 507 = 531
// stays within 608, so all get a place.
std::vector<std::optional<platform::Rect>> card_slots(const std::vector<double>& heights, platform::Size layer) {
  constexpr double kMargin = 24;
  constexpr double kGap = 12;
  // The newest cards, counted down from the last, while their stack fits.
  std::size_t first = heights.size();
  double stack = 0;
  while (first > 0) {
    const double next = stack + (stack > 0 ? kGap : 0) + heights[first - 1];
    // The margin counts at both ends. A layer of zero size, as the controller reports when it has
    // none, leaves every card of positive height waiting.
    if (kMargin + next > layer.height - kMargin) break;
    stack = next;
    --first;
  }
  // These empty entries stand for the older cards that wait.
  std::vector<std::optional<platform::Rect>> places(first);
  double offset = 0;
  for (std::size_t i = first; i < heights.size(); ++i) {
    places.push_back(platform::Rect{layer.width - kCardWidth - kMargin, kMargin + offset, kCardWidth, heights[i]});
    offset += heights[i] + kGap;
  }
  return places;
}

platform::Rect waiting_place(double height, platform::Size layer) { return {layer.width, 24, kCardWidth, height}; }

// Only builds the views. ToastController::add then makes the card transparent, puts it in the
// layer and lays it out, while rename gives the new view the old one's frame and opacity.
ToastCard make_card_view(WindowActions& window, const CardTriggers& triggers, const GroupInvitation& invitation,
                         CardKind kind, const ImageRef& background, const ImageRef& badge) {
  // A result card is 41 points shorter, as it has a close button beside the title instead of a row
  // of buttons at the bottom.
  const double h = kind == CardKind::Invitation ? kInvitationHeight : kResultHeight;
  auto* card = new platform::View({0, 0, kCardWidth, h});
  // Lets the card follow the layer's right edge, so the controller lays out again only when the
  // height changes.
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
    return {"Group invitation", palette::accent_line,
            fmt::format("{} invited you to", invitation.inviter.value_or("A player"))};
  }();
  card->add_subview(make_label(QString::fromUtf8(texts.title), {98, h - 44, 260, 20}, 12.5, true, texts.color));
  card->add_subview(
      make_label(QString::fromStdString(texts.body), {98, h - 67, 290, 21}, 13, false, palette::secondary_text));
  // The id stands in for a missing name, as in "Group 42", until the controller's rename builds
  // the card again.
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
        make_action_button(window, QStringLiteral("Accept"), triggers.accept, {284, 15, 104, 38}, true);
    accept->set_tag(tag);
    card->add_subview(accept);
    PointerButton* decline =
        make_action_button(window, QStringLiteral("Decline"), triggers.decline, {174, 15, 104, 38}, false);
    decline->set_tag(tag);
    card->add_subview(decline);
  } else {
    // The close button runs the dismiss trigger, which sends no answer to the invitation.
    auto* close = new PointerButton(QStringLiteral("\u00D7"), &window, triggers.dismiss);
    close->set_frame({364, h - 46, 24, 24});
    close->set_bordered(false);
    close->set_title_font(platform::font(platform::FontName::EurostileBold, 16));
    close->set_content_tint(palette::secondary_text);
    close->set_tag(tag);
    card->add_subview(close);
  }
  // Holds the whole tag, whatever the buttons could store, so the controller can still find the
  // card by it.
  return {card, invitation.tag, h, false, kind};
}

}  // namespace toast

}  // namespace app::desktop
