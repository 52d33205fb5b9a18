#pragma once

#include <QPointer>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop/model/group_invitation.hpp"
#include "app/desktop/controls/resources.hpp"
#include "app/desktop/controls/window_actions.hpp"
#include "app/platform/geometry.hpp"
#include "app/platform/view.hpp"

namespace app::desktop {}

// The group-invitation cards stacked in the chat area's lower right corner.
namespace app::desktop::toast {

// What a card shows: the invitation with its two answers, or a join result
// with a close button.
enum class CardKind : std::uint8_t { Invitation = 0, Joined = 1, JoinFailed = 2 };

// A card on screen; its view lies in the toast layer while the card is in
// the window's list.
struct ToastCard {
  QPointer<platform::View> view;
  std::uint64_t tag = 0;
  double height = 0;
  bool revealed = false;  // faded and slid in once
  CardKind kind = CardKind::Invitation;
};

inline constexpr double kInvitationHeight = 161;
inline constexpr double kResultHeight = 120;
inline constexpr double kCardWidth = 412;
// The most cards on screen; a new one pushes the oldest out.
inline constexpr std::size_t kMostCards = 3;

// The place of each card, in list order, in a layer of `layer` size (origin
// at the bottom left): the oldest lowest, 24 points from the right and
// bottom edges, each newer one 12 points above the one before. Only the
// newest cards whose stack keeps 24 points below the layer's top edge get a
// place; the older ones wait (none) until there is room again.
// Example: three invitation cards in a layer 632 high give y 24, 197 and
// 370; in one 492 high the oldest waits and the others take 24 and 197.
std::vector<std::optional<platform::Rect>> card_slots(const std::vector<double>& heights, platform::Size layer);
// Where a card that waits for room lies: just past the layer's right edge,
// out of sight and out of the pointer's reach.
platform::Rect waiting_place(double height, platform::Size layer);

// What a card's buttons do: its Accept, Decline and close ("\u00D7").
struct CardTriggers {
  Trigger accept;
  Trigger decline;
  Trigger dismiss;
};

// Builds one card's views, not yet in any layer: background (or a plain
// box without the image), badge, title, body, the group's name and, by
// kind, Accept and Decline or the close button, which hover as `window`
// says and run `triggers`. Main thread only.
ToastCard make_card_view(WindowActions& window, const CardTriggers& triggers, const GroupInvitation& invitation,
                         CardKind kind, const ImageRef& background, const ImageRef& badge);

}  // namespace app::desktop::toast
