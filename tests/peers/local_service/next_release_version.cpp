// The version of the program the local service offers as an update: this
// build's next. Defined here, in the program itself, it takes the place of
// the build's own (valtrice_build_version), which the linker then leaves
// out.
#include "update_bridge/build_version.hpp"

namespace update_bridge {

const char* build_version() { return VALTRICE_NEXT_VERSION; }

}  // namespace update_bridge
