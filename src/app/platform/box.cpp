/*
 * Paints a rounded fill with a border over it, skipping either when it would be invisible.
 */
#include "app/platform/box.hpp"

#include <QPainter>
#include <QPainterPath>

namespace app::platform {

void Box::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF outer(0, 0, width(), height());
  if (fill_.a > 0) {
    QPainterPath path;
    path.addRoundedRect(outer, radius_, radius_);
    p.fillPath(path, fill_.qt());
  }
  if (border_width_ > 0 && border_.a > 0) {
    // A pen straddles its path, so the path moves in by half: width 2 and radius 6 draw at radius
    // 5, inside the box.
    const double half = border_width_ / 2;
    QPen pen(border_.qt(), border_width_);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double r = radius_ > half ? radius_ - half : 0;
    p.drawRoundedRect(outer.adjusted(half, half, -half, -half), r, r);
  }
}

}  // namespace app::platform
