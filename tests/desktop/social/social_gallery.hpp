#pragma once

#include <QString>

#include "app/desktop/shell/app_delegate.hpp"

// Draws the SOCIAL panel with friends and conversations under their group
// headers, and a conversation with picture previews, into `out` over the
// launched window. Main thread.
bool draw_social_shots(app::desktop::AppDelegate& delegate, const QString& images, const QString& out);
