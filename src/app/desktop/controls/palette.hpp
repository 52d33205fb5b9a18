#pragma once

#include "app/platform/color.hpp"

// The colours the window's views share; a colour used in one place only
// stays with that view.
namespace app::desktop::palette {

inline constexpr platform::Color primary_text{0.84, 0.88, 0.94, 1};
inline constexpr platform::Color secondary_text{0.49, 0.56, 0.66, 1};
inline constexpr platform::Color accent_text{0.42, 0.76, 0.95, 1};
// Focus borders, progress fills, the scan line.
inline constexpr platform::Color accent_line{0.2, 0.66, 0.94, 1};
inline constexpr platform::Color panel_border{0.08, 0.31, 0.47, 0.85};
// The border of a field or frame that does not have the focus.
inline constexpr platform::Color resting_border{0.075, 0.245, 0.355, 1};
// Whispers: a partner's name, quieter whisper text, their boxes' fill and
// borders.
inline constexpr platform::Color whisper_name{0.922, 0.839, 0.988, 1};
inline constexpr platform::Color whisper_muted{0.463, 0.38, 0.549, 1};
inline constexpr platform::Color whisper_fill{0.059, 0.035, 0.082, 1};
inline constexpr platform::Color whisper_border{0.231, 0.149, 0.306, 1};
// What failed, as the channel's error lines say it.
inline constexpr platform::Color error_text{0.95, 0.44, 0.36, 1};

}  // namespace app::desktop::palette
