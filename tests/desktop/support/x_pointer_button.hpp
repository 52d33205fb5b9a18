#pragma once

// The pointer's first button pressed or let go through the X server's test
// extension, as a mouse does it: the window under the pointer gets the
// press and the release like those of any click, from the server.

namespace desktop_test {

// False when there is no display or it has no test extension.
bool x_pointer_button(bool down);

}  // namespace desktop_test
