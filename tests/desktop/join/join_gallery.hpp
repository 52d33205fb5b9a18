#pragma once

#include <QString>

#include <functional>

namespace app::desktop {
class AppDelegate;
}

// Fills the launched window with a sample session (groups, public channels,
// the user among the members of General) and opens the join dialog on a
// search with its results, three invitation cards and the account menu,
// calling `shoot` with the picture's name after each. Main thread.
bool draw_join_shots(app::desktop::AppDelegate& delegate, const std::function<bool(const QString&)>& shoot);
