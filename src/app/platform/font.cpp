/*
 * Builds fonts from sizes in logical pixels and reads such sizes back. A name is mapped to a
 * family and weight, and the system font steps in when that family is not installed. Both builders
 * scale through set_points, and point_size undoes that scaling with the same DPI, so the two
 * formulas must change together.
 */
#include "app/platform/font.hpp"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>

namespace app::platform {
namespace {

double logical_dpi() {
  if (auto* screen = QGuiApplication::primaryScreen()) return screen->logicalDotsPerInchY();
  return 96.0;
}

// Qt counts 72 points to the inch: at 96 DPI a size of 13 is stored as 9.75, which renders at 13
// pixels.
void set_points(QFont& f, double points) { f.setPointSizeF(points * 72.0 / logical_dpi()); }

struct Face {
  const char* family;
  QFont::Weight weight;
  bool bold_fallback;
};

Face face(FontName name) {
  switch (name) {
    case FontName::EurostileBold: return {"Eurostile", QFont::Bold, true};
    case FontName::EurostileRegular: return {"Eurostile", QFont::Normal, false};
    case FontName::EurostileExtMedium: return {"Eurostile Extended", QFont::Medium, true};
    case FontName::RavovureDarive: return {"Ravovure Darive", QFont::Normal, false};
  }
  return {"", QFont::Normal, false};
}

}  // namespace

QFont system_font(double points, bool bold) {
  QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  f.setBold(bold);
  set_points(f, points);
  return f;
}

QFont font(FontName name, double points) {
  const Face fc = face(name);
  if (QFontDatabase::families().contains(QString::fromLatin1(fc.family))) {
    QFont f(QString::fromLatin1(fc.family));
    f.setWeight(fc.weight);
    set_points(f, points);
    return f;
  }
  return system_font(points, fc.bold_fallback);
}

double point_size(const QFont& f) { return f.pointSizeF() * logical_dpi() / 72.0; }

FontMetrics metrics(const QFont& f) {
  QFontMetricsF m(f);
  // Qt gives the descent as a positive distance, hence the sign change.
  return {m.ascent(), -m.descent(), m.capHeight(), point_size(f)};
}

}  // namespace app::platform
