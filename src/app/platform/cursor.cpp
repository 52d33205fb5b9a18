/*
 * Holds one process-wide cursor shape, the arrow until a caller stores another.
 */
#include "app/platform/cursor.hpp"

namespace app::platform {
namespace {
Qt::CursorShape g_cursor = Qt::ArrowCursor;
}

void set_cursor(Qt::CursorShape shape) { g_cursor = shape; }
Qt::CursorShape current_cursor() { return g_cursor; }

}  // namespace app::platform
