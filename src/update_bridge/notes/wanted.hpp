#pragma once

#include <functional>

namespace update_bridge {

// Asked between the steps of a conversion: false once it is no longer
// wanted (replaced by newer notes, or the program is ending). Any thread.
using StillWanted = std::function<bool()>;

}  // namespace update_bridge
