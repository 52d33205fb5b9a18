// The roster column's buttons on the delegate; the roster controller
// carries them out.
#include "app/desktop/shell/app_delegate.hpp"

namespace app::desktop {

void AppDelegate::clearRosterFilter(platform::View*) { roster_.clear_filter(); }
void AppDelegate::focusRoster(platform::View*) { roster_.focus_roster(); }

}  // namespace app::desktop
