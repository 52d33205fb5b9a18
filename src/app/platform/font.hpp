#pragma once

#include <QFont>

namespace app::platform {

// The four typefaces the window asks for by PostScript name.
enum class FontName { EurostileBold, EurostileRegular, EurostileExtMedium, RavovureDarive };

// A font of `points` size, where one point is one logical pixel. When the
// face is not installed the system font of the same size stands in, bold
// for the bold faces.
// Example: font(FontName::EurostileBold, 13) on a machine without Eurostile
// is the bold system font, 13 pixels tall.
QFont font(FontName name, double points);

// The system font at `points`, bold or plain.
QFont system_font(double points, bool bold);

// Metrics as the layout rules use them: descender is negative below the
// baseline.
struct FontMetrics {
  double ascender = 0;
  double descender = 0;
  double cap_height = 0;
  double point_size = 0;
};
FontMetrics metrics(const QFont& font);

// The size a font was made with by `font` or `system_font`.
double point_size(const QFont& font);

}  // namespace app::platform
