#pragma once

namespace update_bridge {

// The program's own version, fixed when it is built, e.g. "0.1.18". Its
// definition is a library of its own (valtrice_build_version), so that a
// program may give its own in its place: the copy of the program the local
// service offers as an update is this build under the next version number.
// Any thread.
const char* build_version();

}  // namespace update_bridge
