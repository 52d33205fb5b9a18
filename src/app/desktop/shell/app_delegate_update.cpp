// The update panel's actions and the updater's events: the update panel
// controller's.
#include "app/desktop/shell/app_delegate.hpp"

namespace app::desktop {

void AppDelegate::valtriceSparkleEvent(std::string_view json) { update_.receive_event(json); }

void AppDelegate::closeSoftwareUpdate(platform::View*) { update_.close_software_update(); }

void AppDelegate::performSoftwareUpdatePrimary(platform::View*) { update_.perform_primary(); }

}  // namespace app::desktop
