#pragma once

#include <QString>

#include "app/connection/connection_stage.hpp"
#include "app/desktop/model/channel_tab.hpp"
#include "app/platform/color.hpp"

namespace app::desktop {

// What the account menu says: the user's name (also its tooltip), the
// status line and its colour, and whether SIGN OUT may be pressed.
struct AccountMenuText {
  QString name;
  QString status;
  platform::Color status_color;
  bool sign_out_enabled = false;
  friend bool operator==(const AccountMenuText&, const AccountMenuText&) = default;
};

// The menu's texts at `stage` with `current` the current tab (none: no
// tab). Our own member in that tab gives the name and, once connected, the
// presence word beside the tab's name.
// Example: connected in "General" as an available "Raynor#1" reads
// "Raynor" and "Available  ·  General" in green; before our member is
// listed, "Presence unknown  ·  Battle.net".
AccountMenuText account_menu_text(connection::ConnectionStage stage, const ChannelTab* current);

}  // namespace app::desktop
