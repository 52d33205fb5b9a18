#pragma once

namespace app::desktop {

// The program's own version, fixed when it is built, e.g. "0.1.18".
const char* application_version();

}  // namespace app::desktop
