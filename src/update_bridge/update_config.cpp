#include "update_bridge/update_config.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "update_bridge/build_version.hpp"

// The values CMake gives this file alone, so changing them rebuilds only it.
#ifndef VALTRICE_UPDATE_FEED_URL
#define VALTRICE_UPDATE_FEED_URL ""
#endif
#ifndef VALTRICE_UPDATE_PUBLIC_KEY
#define VALTRICE_UPDATE_PUBLIC_KEY ""
#endif
#ifndef VALTRICE_UPDATE_PLATFORM
#define VALTRICE_UPDATE_PLATFORM "linux-unknown"
#endif

namespace update_bridge {

UpdateConfig build_update_config() {
  UpdateConfig config;
  config.feed_url = VALTRICE_UPDATE_FEED_URL;
  config.public_key = VALTRICE_UPDATE_PUBLIC_KEY;
  if (const char* url = std::getenv("VALTRICE_UPDATE_FEED_URL")) config.feed_url = url;
  if (const char* key = std::getenv("VALTRICE_UPDATE_PUBLIC_KEY")) config.public_key = key;
  config.current_version = build_version();
  config.platform = VALTRICE_UPDATE_PLATFORM;
  config.executable = "/proc/self/exe";
  // OpenSSL reads this file for the program's other connections; Qt, which
  // the updater's go through, reads only the system's folders.
  if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0') {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (in) config.extra_authorities_pem.push_back(text.str());
  }
  return config;
}

}  // namespace update_bridge
