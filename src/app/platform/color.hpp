#pragma once

#include <QColor>

namespace app::platform {

// An sRGB colour with components from 0 to 1, as the window's constants are
// written.
struct Color {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 1;

  static constexpr Color clear() { return {0, 0, 0, 0}; }
  QColor qt() const { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }
  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace app::platform
