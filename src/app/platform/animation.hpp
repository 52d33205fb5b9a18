#pragma once

#include <QEasingCurve>

#include <functional>

#include "app/platform/view.hpp"

namespace app::platform {

using Completion = std::function<void()>;

// The window's two timing curves: ease-in-ease-out (0.42, 0, 0.58, 1), the
// default of every animation group, and ease-out (0, 0, 0.58, 1).
QEasingCurve ease_in_ease_out();
QEasingCurve ease_out();

// Tests switch animations to instant: end values apply at once and the
// completion runs on the next turn of the event loop, never synchronously,
// so re-entrancy stays as it is with real animations.
void set_instant_animations(bool on);

// Animates a number from `from` to `to` over `seconds`, calling `apply` with
// each value; `owner` ends the animation when it is destroyed. A new
// animation of the same `key` on the same owner replaces a running one,
// whose completion still runs. Main thread only.
void animate_value(QObject* owner, const char* key, double seconds, double from, double to,
                   std::function<void(double)> apply, Completion done = {}, QEasingCurve curve = ease_in_ease_out());

// Stops the running animation of `key` on `owner` where it is; its
// completion still runs, on the next turn.
void stop_animation(QObject* owner, const char* key);

// The view's alpha, or its frame, to a new value.
void animate_alpha(View* view, double alpha, double seconds, Completion done = {});
void animate_frame(View* view, Rect frame, double seconds, Completion done = {});

// Runs `done` on the next turn of the main event loop.
void post(Completion done);

}  // namespace app::platform
