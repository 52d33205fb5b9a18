#pragma once

#include <QString>

#include <functional>

namespace app::desktop {
class AppDelegate;
}

// Drives the launched window through a signed-in session's events (two
// joined channels, members, a busy conversation, member lines, a notice and
// a line for the background tab) and calls `shoot` with the picture's name.
// Main thread.
bool draw_chat_shots(app::desktop::AppDelegate& delegate, const std::function<bool(const QString&)>& shoot);
