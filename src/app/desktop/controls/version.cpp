/*
 * Passes on the version string that the update bridge supplies.
 */
#include "app/desktop/controls/version.hpp"

#include "update_bridge/build_version.hpp"

namespace app::desktop {

const char* application_version() { return update_bridge::build_version(); }

}  // namespace app::desktop
