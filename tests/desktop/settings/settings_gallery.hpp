#pragma once

#include <QString>

#include <functional>

namespace app::desktop {
class AppDelegate;
}

// Opens the launched window's settings panel on each page in turn (the
// Privacy page with sample blocked accounts, one page with a help bubble)
// and calls `shoot` with the picture's name after each. Main thread.
bool draw_settings_shots(app::desktop::AppDelegate& delegate, const std::function<bool(const QString&)>& shoot);
