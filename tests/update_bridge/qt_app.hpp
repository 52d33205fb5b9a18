#pragma once

#include <chrono>
#include <functional>

namespace update_test {

// Makes the process's one QApplication (offscreen) on first use. Main thread.
void qt_app();

// Runs the event loop until `done` holds or `limit` has passed; returns
// whether it holds.
bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace update_test
