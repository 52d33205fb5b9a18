#pragma once

#include <string>

#include "app/desktop/controls/resources.hpp"
#include "app/platform/view.hpp"
#include "chat/chat_user.hpp"

// The views that show one channel member: its roster row's content and its
// card. Main thread only.
namespace app::desktop {

// The status icon of a presence state: Available, Away, Busy, In Game, then
// Offline for Offline and Unknown (and Available past them); none when its
// file did not load.
ImageRef status_icon(const AppAssets& assets, std::uint8_t presence_state);

// Fills a roster row of width `width` (52 high): the selection box, hidden
// unless `selected`, which the function returns; the portrait with its
// frame; the status icon; the name and presence text.
platform::View* fill_roster_row(platform::View* row, double width, const AppAssets& assets, ImageRef portrait,
                                const chat::ChatUser& member, bool selected);

// The 286 × 152 card of a member in `channel`, at the origin and fully
// transparent, for the caller to place and fade in.
platform::View* make_member_card(const AppAssets& assets, ImageRef portrait, const chat::ChatUser& member,
                                 const std::string& channel);

// A labelled row of the card: the key at (16, y), the value at (92, y).
void add_tooltip_field_row(platform::View* card, const QString& key, const QString& value, double y);

}  // namespace app::desktop
