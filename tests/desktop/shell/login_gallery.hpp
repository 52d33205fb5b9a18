#pragma once

#include <QString>

// Draws the login window offscreen into `out` as it shows the local
// service's sign-in page (served on loopback with the test authority),
// the password typed. The web engine must have been prepared before the
// QApplication, and the test authority trusted. Main thread.
bool draw_login_shot(const QString& out);
