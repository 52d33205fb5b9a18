#pragma once

#include <Qt>

namespace app::platform {

// The cursor the window last asked for ("set the arrow cursor"). Qt shows
// the cursor of the widget under the pointer, so views also set their own;
// this records the request for the views that have none. Main thread only.
void set_cursor(Qt::CursorShape shape);
Qt::CursorShape current_cursor();

}  // namespace app::platform
