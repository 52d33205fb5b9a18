#include "app/desktop/controls/version.hpp"

namespace app::desktop {

const char* application_version() { return VALTRICE_VERSION; }

}  // namespace app::desktop
