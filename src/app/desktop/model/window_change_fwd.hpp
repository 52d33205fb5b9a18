#pragma once

#include <vector>

// The names of the chat model's change records, for headers that only pass
// them on: a change to the records then rebuilds only the code that reads
// them (model/window_change.hpp).
struct RosterRowChanges;

namespace app::desktop {

struct WindowChange;
using WindowChanges = std::vector<WindowChange>;

}  // namespace app::desktop
