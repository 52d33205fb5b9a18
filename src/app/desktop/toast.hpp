#pragma once

#include <QPointer>

#include <cstdint>
#include <optional>
#include <string>

#include "app/desktop/resources.hpp"
#include "app/platform/view.hpp"

// The group-invitation cards that appear over the chat area.
namespace app::desktop::toast {

// One invitation as a card shows it.
struct GroupInvitation {
  std::optional<std::string> inviter;
  std::optional<std::string> group_name;
  std::uint64_t toast_id = 0;
  std::uint32_t group_id = 0;
};

// What a card shows: the invitation itself or the outcome of answering it.
enum class CardKind : std::uint8_t { Invitation, Joined, CouldNotJoin };

// A card on screen.
struct ToastCard {
  QPointer<platform::View> view;
  std::uint64_t toast_id = 0;
  CardKind kind = CardKind::Invitation;
};

// The join result shown on a card: none for the invitation, 1 "Joined",
// 2 "Could not join".
using JoinResult = std::optional<std::uint8_t>;

// A card 412 points wide for the invitation, unparented, with the kind it
// shows. Main thread only.
struct CardView {
  platform::View* view = nullptr;
  CardKind kind = CardKind::Invitation;
};
CardView make_card_view(const GroupInvitation& invitation, JoinResult result, const ImageRef& background,
                        const ImageRef& badge);

}  // namespace app::desktop::toast
