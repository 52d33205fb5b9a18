#pragma once

// The one QApplication of a web login test process: offscreen, with the
// web engine's start-up needs met, and the user's folders (settings, data,
// cache, home) in a fresh temporary folder so the login profile starts
// empty and is removed afterwards. The test authority is trusted.

#include <QApplication>

#include <functional>

namespace web_test {

// Made on first call. Main thread.
QApplication& app();

// Runs the event loop until `done` holds or `seconds` pass; returns `done`.
bool wait_until(const std::function<bool()>& done, int seconds = 20);

}  // namespace web_test
