#include "update_bridge/update_config.hpp"

// The values CMake gives this file alone, so changing them rebuilds only it.
#ifndef VALTRICE_UPDATE_FEED_URL
#define VALTRICE_UPDATE_FEED_URL ""
#endif
#ifndef VALTRICE_UPDATE_PUBLIC_KEY
#define VALTRICE_UPDATE_PUBLIC_KEY ""
#endif
#ifndef VALTRICE_VERSION
#define VALTRICE_VERSION "0.0.0"
#endif
#ifndef VALTRICE_UPDATE_PLATFORM
#define VALTRICE_UPDATE_PLATFORM "linux-unknown"
#endif

namespace update_bridge {

UpdateConfig build_update_config() {
  UpdateConfig config;
  config.feed_url = VALTRICE_UPDATE_FEED_URL;
  config.public_key = VALTRICE_UPDATE_PUBLIC_KEY;
  config.current_version = VALTRICE_VERSION;
  config.platform = VALTRICE_UPDATE_PLATFORM;
  config.executable = "/proc/self/exe";
  return config;
}

}  // namespace update_bridge
