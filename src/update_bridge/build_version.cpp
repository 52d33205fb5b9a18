#include "update_bridge/build_version.hpp"

// The one value CMake gives this file alone.
#ifndef VALTRICE_VERSION
#define VALTRICE_VERSION "0.0.0"
#endif

namespace update_bridge {

const char* build_version() { return VALTRICE_VERSION; }

}  // namespace update_bridge
