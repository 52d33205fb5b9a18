#pragma once

#include <string>

#include "app/desktop/controls/resources.hpp"
#include "app/desktop/controls/window_actions.hpp"
#include "app/platform/view.hpp"
#include "chat/chat_user.hpp"

// The views that show one channel member: its roster row's content and its
// card. Main thread only.
namespace app::desktop {

class RosterRow;

// The identifier of roster rows, under which the table recycles them.
inline const QString kRosterRowIdentifier = QStringLiteral("RosterRow");

// A roster row (52 high) with its views and no member yet: the selection
// box, hidden; the portrait with its frame; the status icon; the name and
// presence text.
RosterRow* make_roster_row(WindowActions* delegate, const AppAssets& assets);

// Shows `member` in the row at width `width`: its portrait, status icon,
// name and presence, the selection box only while `selected`. Only what
// differs changes, and no view of the row is hidden and shown again for it.
void show_roster_member(RosterRow* row, double width, const AppAssets& assets, ImageRef portrait,
                        const chat::ChatUser& member, bool selected);

// The 286 × 152 card of a member in `channel`, at the origin and fully
// transparent, for the caller to place and fade in.
platform::View* make_member_card(const AppAssets& assets, ImageRef portrait, const chat::ChatUser& member,
                                 const std::string& channel);

// A labelled row of the card: the key at (16, y), the value at (92, y).
void add_tooltip_field_row(platform::View* card, const QString& key, const QString& value, double y);

}  // namespace app::desktop
