#pragma once

#include <QString>

// Draws the launched main window offscreen into `out`: the chat area at
// 1180 x 780 and at 860 x 600, the account menu and each panel opened over
// it. `images` is the generated images folder. Main thread, with the
// QApplication running.
bool draw_window_shots(const QString& images, const QString& out);
