#pragma once

#include <QApplication>
#include <QTemporaryDir>

#include <functional>

namespace desktop_test {

// The one QApplication of the test process, offscreen, with the user
// settings in a fresh temporary folder. Animations are instant.
QApplication& app();
// Ends the application made by app(), if any; a program whose tests opened
// the web engine calls it after its last test, so the engine ends before
// the process does.
void end_app();

// Runs the event loop until `done` holds (at most `turns` turns of 10 ms).
bool spin_until(const std::function<bool()>& done, int turns = 500);
// Lets queued completions run.
void settle();

}  // namespace desktop_test
