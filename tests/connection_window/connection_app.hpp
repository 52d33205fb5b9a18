#pragma once

// The test process of the connection window: the desktop tests' offscreen
// application, made ready for the web engine first (a login window may
// open), with the user's data and cache folders in a temporary folder and
// the test authority trusted.

namespace connection_test {

// Main thread, before the first window.
void prepare();

}  // namespace connection_test
