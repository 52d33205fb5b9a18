#pragma once

#include <QString>

// Draws the chat window's roster offscreen into `out`: a channel of about
// 30 members with portraits and presence, the same roster filtered, and a
// member's card beside its row. `images` is the generated images folder.
// Main thread, with the QApplication running.
bool draw_roster_shots(const QString& images, const QString& out);
