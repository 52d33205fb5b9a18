/*
 * Paints interface pictures in code with QPainter: buttons, frames, glows, icons, backdrops and
 * portrait sheets. The usual path is a cleared canvas from blank, layers painted from back to
 * front, and the finished QImage returned by value, with no state kept between calls. Positions in
 * the icons are mostly fractions of the requested size, so they scale with it. Pictures with
 * scattered detail build a local Random from a seed, and since each draw advances it, adding,
 * removing or reordering draws changes whatever is drawn later in that picture.
 */
#include "painters.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace images {
namespace {

// Here r is the distance from the centre to a corner, not to a side. With no rotation a corner
// points right; callers pass M_PI / 6, which puts corners at 30, 90, 150 degrees and so on, giving
// points at the top and bottom and upright sides.
QPainterPath hexagon(QPointF c, double r, double rotation = 0) {
  QPainterPath p;
  for (int i = 0; i < 6; ++i) {
    const double a = rotation + M_PI / 3 * i;
    const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    if (i == 0)
      p.moveTo(pt);
    else
      p.lineTo(pt);
  }
  p.closeSubpath();
  return p;
}

// Hue wraps around; the other components are clamped.
QColor hsv(double h, double s, double v, double a = 1) {
  // Subtracting the floor also handles negative hues: 1.06 becomes 0.06 and -0.05 becomes 0.95.
  // Callers can therefore add offsets to a hue without checking the range.
  const double hue = h - std::floor(h);
  return QColor::fromHsvF(float(hue), float(std::clamp(s, 0.0, 1.0)), float(std::clamp(v, 0.0, 1.0)),
                          float(std::clamp(a, 0.0, 1.0)));
}

}  // namespace

// Components are expected in the range 0 to 1 and, unlike in hsv, are not clamped here.
QColor rgb(double r, double g, double b, double a) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }

// A new QImage holds uninitialised pixels, so the fill is required: most painters cover only part
// of the canvas and rely on the rest being transparent.
QImage blank(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

namespace {

// The button outline with its two cut corners, `inset` pixels inside the
// image's edge.
QPainterPath cut_corner_path(int size, double cut, double inset) {
  // The half pixel puts a one-pixel pen on the centre of a pixel row. For size 64 and no inset the
  // outline runs from 0.5 to 63.5, so the stroke covers exactly the outermost pixels instead of
  // smearing over two rows.
  const double lo = inset + 0.5;
  const double hi = size - inset - 0.5;
  QPainterPath path;
  // Runs clockwise from the top edge. The top left and bottom right corners are cut; the other two
  // stay square.
  path.moveTo(lo + cut, lo);
  path.lineTo(hi, lo);
  path.lineTo(hi, hi - cut);
  path.lineTo(hi - cut, hi);
  path.lineTo(lo, hi);
  path.lineTo(lo, lo + cut);
  path.closeSubpath();
  return path;
}

}  // namespace

// Layers go on in a fixed order: body, inner glow, border, highlight. The border comes after the
// glow so that the rings do not tint it. A glow colour with zero alpha, such as Qt::transparent,
// skips the rings.
QImage button(QColor fill, QColor border, QColor glow, int size) {
  QImage img = blank(size, size);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const double cut = 6;
  const QPainterPath path = cut_corner_path(size, cut, 0);
  QLinearGradient g(0, 0, 0, size);
  g.setColorAt(0, fill.lighter(125));
  g.setColorAt(0.5, fill);
  g.setColorAt(1, fill.darker(115));
  p.fillPath(path, g);
  if (glow.alpha() > 0) {
    // The glow hugs the edge and fades out within the nine-patch's 18-pixel
    // caps, so the middle stays one colour along each row and tiles
    // without seams however wide the button is drawn.
    constexpr int kReach = 12;
    // Each ring lies one pixel further in than the one before. The squared fade makes the light
    // drop quickly: alpha is 0.3 at ring 1, 0.075 at ring 7 and about 0.002 at ring 12. The alpha
    // is replaced, so the glow's own opacity only decides whether rings are drawn at all.
    for (int i = 1; i <= kReach; ++i) {
      QColor ring = glow;
      const double fade = 1.0 - double(i - 1) / kReach;
      ring.setAlphaF(float(0.3 * fade * fade));
      p.setPen(QPen(ring, 1));
      // The cut shrinks by 0.4 per ring, from 5.6 down to 1.2 at ring 12, so the floor of 1 would
      // only take effect with a longer reach.
      p.drawPath(cut_corner_path(size, std::max(cut - i * 0.4, 1.0), i));
    }
  }
  p.setPen(QPen(border, 1));
  p.drawPath(path);
  QColor highlight = border.lighter(140);
  highlight.setAlphaF(0.5f);
  p.setPen(QPen(highlight, 1));
  // Starts two pixels past the cut corner, so the highlight stays inside the slanted outline.
  p.drawLine(QPointF(cut + 2, 2.5), QPointF(size - 3, 2.5));
  return img;
}

// Draws a thin rectangle with a thicker L-shaped bracket in each corner. len is the horizontal arm
// and is used as given; depth is only an upper limit for the vertical arm.
QImage panel_frame(int w, int h, QColor c, QColor bracket, int len, int depth) {
  QImage img = blank(w, h);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QColor faint = c;
  faint.setAlphaF(0.8f);
  p.setPen(QPen(faint, 1));
  p.drawRect(QRectF(1.5, 1.5, w - 3, h - 3));
  p.setPen(QPen(bracket, 3));
  // A three-pixel pen centred on 2.5 covers pixels 1 to 4, so its edges fall on whole pixels.
  const double m = 2.5;
  // The smallest limit wins. For h = 64, len = 150 and depth = 16 the candidates are 50, 25.6 and
  // 16, so the arm is 16 long. The h / 2.5 limit keeps the upper and lower brackets apart even in
  // a low frame, as two arms take at most 0.8 of the height.
  const double v = std::min({len / 3.0, h / 2.5, double(depth)});
  // Bit 0 of the counter selects the right side and bit 1 the bottom, so corner 2 is the bottom
  // left. The arms take negative lengths on those sides to point inwards.
  for (int corner = 0; corner < 4; ++corner) {
    const bool right = corner & 1;
    const bool bottom = corner & 2;
    const double x = right ? w - m : m;
    const double y = bottom ? h - m : m;
    const double dx = right ? -len : len;
    const double dy = bottom ? -v : v;
    p.drawLine(QPointF(x, y), QPointF(x + dx, y));
    p.drawLine(QPointF(x, y), QPointF(x, y + dy));
  }
  return img;
}

QImage band(int w, int h, QColor c, std::uint64_t seed) {
  QImage img = blank(w, h);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, w, 0);
  // The end stops keep the hue and drop only the alpha, so the band fades out towards both sides
  // without changing colour.
  QColor clear = c;
  clear.setAlphaF(0);
  QColor mid = c;
  mid.setAlphaF(0.55f);
  g.setColorAt(0, clear);
  g.setColorAt(0.5, mid);
  g.setColorAt(1, clear);
  p.fillRect(img.rect(), g);
  Random r(seed);
  QColor dot = c.lighter(150);
  // The number of specks follows the width: 700 pixels give 116.
  for (int i = 0; i < w / 6; ++i) {
    dot.setAlphaF(float(r.range(0.05, 0.3)));
    p.fillRect(QRectF(r.range(0, w), r.range(0, h), 2, 2), dot);
  }
  return img;
}

QImage hex_lattice(int w, int h, QColor c, bool fade_down, std::uint64_t seed) {
  QImage img = blank(w, h);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  Random r(seed);
  const double s = 14;
  // Spacing for pointy-topped hexagons of radius s = 14: rows are 1.5 s = 21 apart, columns
  // sqrt(3) s, about 24.2, and odd rows shift by half a column. The loops run past the right and
  // bottom edges so that cells cut by the border are still drawn.
  for (double y = 0, row = 0; y < h + s; y += s * 1.5, ++row) {
    for (double x = (int(row) % 2) * s * 0.866; x < w + s; x += s * 1.732) {
      const double fade = fade_down ? 1 - y / h : y / h;
      QColor line = c;
      // Each cell gets its own random strength. The last row can lie below the image, where the
      // downward fade turns negative: with h = 145 the row at y = 147 gives about -0.014, which
      // the clamp turns into 0.
      line.setAlphaF(float(std::clamp(fade * r.range(0.25, 0.7), 0.0, 1.0)));
      p.setPen(QPen(line, 1));
      // Drawn at 0.9 of the tiling radius, so neighbouring cells keep a gap instead of sharing
      // sides.
      p.drawPath(hexagon({x, y}, s * 0.9, M_PI / 6));
    }
  }
  return img;
}

// Multiplies two fades: one across the image, bright on the side opposite to the edge named by
// `from`, and one along that side. The second works as an alpha mask applied to the finished
// first.
QImage edge_glow(int w, int h, QColor c, Qt::Edge from) {
  QImage img = blank(w, h);
  QPainter p(&img);
  QLinearGradient g;
  switch (from) {
    case Qt::LeftEdge: g = QLinearGradient(w, 0, 0, 0); break;  // bright at the right (modal side)
    case Qt::RightEdge: g = QLinearGradient(0, 0, w, 0); break;
    case Qt::TopEdge: g = QLinearGradient(0, h, 0, 0); break;
    case Qt::BottomEdge: g = QLinearGradient(0, 0, 0, h); break;
  }
  QColor strong = c;
  strong.setAlphaF(0.55f);
  QColor clear = c;
  clear.setAlphaF(0);
  g.setColorAt(0, strong);
  // Alpha 50 of 255 is about 0.2, where a straight ramp from 0.55 would still have 0.36 at this
  // point. The glow thus drops fast near the bright side and trails off slowly.
  g.setColorAt(0.35, QColor(c.red(), c.green(), c.blue(), 50));
  g.setColorAt(1, clear);
  p.fillRect(img.rect(), g);
  // Fade along the edge too, so the glow ends softly.
  QImage mask = blank(w, h);
  {
    // The enclosing braces end this painter before the mask is drawn into the result.
    QPainter mp(&mask);
    const bool vertical = from == Qt::LeftEdge || from == Qt::RightEdge;
    QLinearGradient m = vertical ? QLinearGradient(0, 0, 0, h) : QLinearGradient(0, 0, w, 0);
    m.setColorAt(0, QColor(0, 0, 0, 0));
    m.setColorAt(0.5, QColor(0, 0, 0, 255));
    m.setColorAt(1, QColor(0, 0, 0, 0));
    mp.fillRect(mask.rect(), m);
  }
  // DestinationIn keeps what is already painted and multiplies it by the mask's alpha, so the
  // mask's black never shows. It has to follow the colour fill.
  p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  p.drawImage(0, 0, mask);
  return img;
}

QImage radial_glow(int w, int h, QColor c, bool right_half) {
  QImage img = blank(w, h);
  QPainter p(&img);
  // The centre lies on a side edge at mid-height, so only half the disc falls inside the image.
  // With right_half set, the centre is on the left edge and the light fades to the right.
  QRadialGradient g(right_half ? 0 : w, h / 2.0, w);
  QColor strong = c;
  strong.setAlphaF(0.6f);
  QColor clear = c;
  clear.setAlphaF(0);
  g.setColorAt(0, strong);
  g.setColorAt(1, clear);
  p.fillRect(img.rect(), g);
  return img;
}

QImage vertical_gradient(int w, int h, QColor top, QColor bottom, QColor rule) {
  QImage img = blank(w, h);
  QPainter p(&img);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.fillRect(img.rect(), g);
  // Blended over the gradient's last row, so a translucent rule tints that row and a transparent
  // one leaves it alone.
  p.fillRect(QRect(0, h - 1, w, 1), rule);
  return img;
}

// Has three looks: a solid two-pixel strip, a strip that fades above and below its middle, and,
// for soft lines at most two pixels wide, an upright divider whose ends fade out.
QImage line(int w, int h, QColor c, bool soft) {
  QImage img = blank(w, h);
  QPainter p(&img);
  if (!soft) {
    p.fillRect(QRectF(0, (h - 2) / 2.0, w, 2), c);
    return img;
  }
  for (int y = 0; y < h; ++y) {
    // Distance from the middle row as a share of half the height. For h = 5 it is 0.8, 0.4, 0,
    // 0.4, 0.8, which gives alphas of 0.16, 0.48, 0.8, 0.48, 0.16.
    const double d = std::abs(y - (h - 1) / 2.0) / (h / 2.0);
    QColor row = c;
    row.setAlphaF(float(std::max(0.0, 1 - d) * 0.8));
    p.fillRect(QRect(0, y, w, 1), row);
  }
  if (w <= 2) {
    QImage mask = blank(w, h);
    QPainter mp(&mask);
    QLinearGradient m(0, 0, 0, h);
    m.setColorAt(0, QColor(0, 0, 0, 0));
    m.setColorAt(0.5, QColor(0, 0, 0, 255));
    m.setColorAt(1, QColor(0, 0, 0, 0));
    mp.fillRect(mask.rect(), m);
    // This painter is still in scope when the mask is used, so it has to be ended by hand first.
    mp.end();
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, mask);
  }
  return img;
}

QImage person_icon(int size, QColor body, QColor back, bool two) {
  QImage img = blank(size, size);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  if (back.alpha() > 0) p.fillRect(img.rect(), back);
  // Only widths and the head's radius follow `scale`. The head's height and the top of the
  // shoulders stay fixed, and the shoulders reach the bottom edge because 0.58 + 0.42 = 1.
  auto figure = [&](double cx, double scale, QColor c) {
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(cx, size * 0.36), size * 0.16 * scale, size * 0.16 * scale);
    QPainterPath shoulders;
    shoulders.addRoundedRect(QRectF(cx - size * 0.3 * scale, size * 0.58, size * 0.6 * scale, size * 0.42), size * 0.2,
                             size * 0.2);
    p.drawPath(shoulders);
  };
  if (two) {
    // The rear figure goes first, smaller and darker, so that the front one overlaps it.
    figure(size * 0.64, 0.8, body.darker(140));
    figure(size * 0.4, 0.9, body);
  } else {
    figure(size * 0.5, 1.0, body);
  }
  return img;
}

QImage speech_icon(int size, QColor c) {
  QImage img = blank(size, size);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath bubble;
  bubble.addRoundedRect(QRectF(size * 0.1, size * 0.12, size * 0.8, size * 0.58), size * 0.12, size * 0.12);
  QPainterPath tail;
  tail.moveTo(size * 0.3, size * 0.66);
  tail.lineTo(size * 0.24, size * 0.88);
  tail.lineTo(size * 0.48, size * 0.68);
  p.setPen(QPen(c, size / 20.0));
  p.setBrush(Qt::NoBrush);
  // Uniting the shapes leaves one outline; stroking them separately would draw lines across the
  // place where the tail joins the bubble.
  p.drawPath(bubble.united(tail));
  p.setPen(QPen(c, size / 16.0));
  const double x0 = size * 0.38, x1 = size * 0.58, y0 = size * 0.24, y1 = size * 0.58;
  // Two slanted strokes and two level ones form a hash sign. The slant of four pixels is fixed and
  // does not grow with the size.
  p.drawLine(QPointF(x0 + 3, y0), QPointF(x0 - 1, y1));
  p.drawLine(QPointF(x1 + 3, y0), QPointF(x1 - 1, y1));
  p.drawLine(QPointF(size * 0.3, size * 0.36), QPointF(size * 0.7, size * 0.36));
  p.drawLine(QPointF(size * 0.28, size * 0.48), QPointF(size * 0.68, size * 0.48));
  return img;
}

// Kinds 0 to 3 have their own cases, and any other value gets the controller.
QImage status_dot(int size, int kind) {
  QImage img = blank(size, size);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(size * 0.14, size * 0.14, size * 0.72, size * 0.72);
  switch (kind) {
    case 0:  // available
      p.setBrush(rgb(0.28, 0.82, 0.52));
      p.setPen(Qt::NoPen);
      p.drawEllipse(r);
      break;
    case 1: {  // away: a crescent
      QPainterPath moon;
      moon.addEllipse(r);
      QPainterPath bite;
      // The subtracted circle is moved right and up, by 7.84 and 4.48 pixels at size 28, which
      // leaves the crescent at the lower left.
      bite.addEllipse(r.translated(size * 0.28, -size * 0.16));
      p.fillPath(moon.subtracted(bite), rgb(1.0, 0.66, 0.12));
      break;
    }
    case 2:  // busy: a dot with a bar
      p.setBrush(rgb(0.95, 0.34, 0.22));
      p.setPen(Qt::NoPen);
      p.drawEllipse(r);
      p.fillRect(QRectF(size * 0.28, size * 0.44, size * 0.44, size * 0.12), rgb(0.1, 0.05, 0.05));
      break;
    case 3:  // offline: a ring
      p.setPen(QPen(rgb(0.49, 0.56, 0.66), size / 9.0));
      p.setBrush(Qt::NoBrush);
      // The stroke is centred on this path, so the path moves in by two pixels. At size 28 the pen
      // is about 3.1 wide and its outer half, 1.6, still fits within the dot's circle.
      p.drawEllipse(r.adjusted(2, 2, -2, -2));
      break;
    default: {  // in game: a white controller, tinted when drawn
      p.setBrush(Qt::white);
      p.setPen(Qt::NoPen);
      QPainterPath pad;
      pad.addRoundedRect(QRectF(size * 0.1, size * 0.3, size * 0.8, size * 0.42), size * 0.2, size * 0.2);
      p.drawPath(pad);
      // From here on shapes erase instead of paint, whatever their colour, so the cross and the
      // two buttons become real holes that show what lies behind the icon.
      p.setCompositionMode(QPainter::CompositionMode_Clear);
      p.fillRect(QRectF(size * 0.24, size * 0.46, size * 0.16, size * 0.08), Qt::black);
      p.fillRect(QRectF(size * 0.28, size * 0.42, size * 0.08, size * 0.16), Qt::black);
      p.drawEllipse(QPointF(size * 0.66, size * 0.46), size * 0.05, size * 0.05);
      p.drawEllipse(QPointF(size * 0.74, size * 0.56), size * 0.05, size * 0.05);
      break;
    }
  }
  return img;
}

QImage check_mark(int size, QColor c) {
  QImage img = blank(size, size);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(c, size / 7.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath path;
  path.moveTo(size * 0.2, size * 0.52);
  path.lineTo(size * 0.42, size * 0.74);
  path.lineTo(size * 0.8, size * 0.28);
  p.drawPath(path);
  return img;
}

QImage portrait_frame(int size, QColor c) {
  // The arm length is an integer division: 112 / 5 gives 22, which limits the vertical arm to 22 /
  // 3, about 7.3.
  QImage img = panel_frame(size, size, c, c.lighter(130), size / 5);
  return img;
}

QImage toast_badge(int w, int h) {
  QImage img = blank(w, h);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // Sized from the shorter side: 112 by 116 gives a radius of about 51.5, which leaves room for
  // the outline.
  const QPainterPath hex = hexagon({w / 2.0, h / 2.0}, std::min(w, h) * 0.46, M_PI / 6);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, rgb(0.1, 0.35, 0.6));
  g.setColorAt(1, rgb(0.03, 0.12, 0.24));
  p.fillPath(hex, g);
  p.setPen(QPen(rgb(0.2, 0.66, 0.94), 3));
  p.drawPath(hex);
  // An envelope.
  const QRectF env(w * 0.28, h * 0.36, w * 0.44, h * 0.3);
  p.setPen(QPen(rgb(0.84, 0.88, 0.94), 3));
  p.setBrush(Qt::NoBrush);
  p.drawRect(env);
  // The two lines from the upper corners to the middle form the envelope's flap.
  p.drawLine(env.topLeft(), env.center());
  p.drawLine(env.topRight(), env.center());
  return img;
}

QImage group_icon(int size, int index) {
  QImage img = blank(size, size);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // Thirteen equal steps around the hue circle. Index 12 gives about 0.92, so no icon wraps back
  // to the hue of index 0.
  const double hue = index / 13.0;
  const QPainterPath hex = hexagon({size / 2.0, size / 2.0}, size * 0.47, M_PI / 6);
  QLinearGradient g(0, 0, 0, size);
  g.setColorAt(0, hsv(hue, 0.6, 0.55));
  g.setColorAt(1, hsv(hue, 0.7, 0.22));
  p.fillPath(hex, g);
  p.setPen(QPen(hsv(hue, 0.45, 0.95), 2));
  p.drawPath(hex);
  // One pictogram per category, from a few plain shapes.
  const QColor ink = hsv(hue, 0.1, 1.0);
  p.setPen(QPen(ink, size / 16.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const double s = size;
  switch (index) {
    case 0: {  // clan: a shield
      QPainterPath sh;
      sh.moveTo(s * 0.3, s * 0.3);
      sh.lineTo(s * 0.7, s * 0.3);
      sh.lineTo(s * 0.7, s * 0.5);
      sh.quadTo(s * 0.7, s * 0.68, s * 0.5, s * 0.76);
      sh.quadTo(s * 0.3, s * 0.68, s * 0.3, s * 0.5);
      sh.closeSubpath();
      p.drawPath(sh);
      break;
    }
    case 1:  // community: people
      p.drawEllipse(QPointF(s * 0.4, s * 0.42), s * 0.08, s * 0.08);
      p.drawEllipse(QPointF(s * 0.6, s * 0.42), s * 0.08, s * 0.08);
      // drawArc takes sixteenths of a degree, with zero at three o'clock and positive spans
      // running counter-clockwise. From 0 over 180 degrees is therefore the upper half, here the
      // shoulders; the arcs below that start at 180 draw the lower half.
      p.drawArc(QRectF(s * 0.26, s * 0.54, s * 0.48, s * 0.3), 0, 180 * 16);
      break;
    case 2:  // barcraft: a cup
      p.drawRect(QRectF(s * 0.36, s * 0.34, s * 0.22, s * 0.34));
      p.drawArc(QRectF(s * 0.52, s * 0.4, s * 0.14, s * 0.18), -90 * 16, 180 * 16);
      break;
    case 3:   // esports team: a trophy
    case 10:  // esports league: laurels around it
      p.drawArc(QRectF(s * 0.34, s * 0.3, s * 0.32, s * 0.32), 180 * 16, 180 * 16);
      p.drawLine(QPointF(s * 0.5, s * 0.62), QPointF(s * 0.5, s * 0.7));
      p.drawLine(QPointF(s * 0.4, s * 0.72), QPointF(s * 0.6, s * 0.72));
      if (index == 10) {
        // Covers 100 to 260 degrees, the left side of its ellipse; the next arc mirrors it from
        // -80 to 80 degrees.
        p.drawArc(QRectF(s * 0.22, s * 0.28, s * 0.2, s * 0.46), 100 * 16, 160 * 16);
        p.drawArc(QRectF(s * 0.58, s * 0.28, s * 0.2, s * 0.46), -80 * 16, 160 * 16);
      }
      break;
    case 4:  // coaching: a whistle
      p.drawEllipse(QPointF(s * 0.44, s * 0.56), s * 0.12, s * 0.12);
      p.drawLine(QPointF(s * 0.5, s * 0.45), QPointF(s * 0.7, s * 0.38));
      break;
    case 5:  // company: a building
      p.drawRect(QRectF(s * 0.36, s * 0.28, s * 0.28, s * 0.46));
      for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(s * 0.42, s * (0.38 + 0.1 * i)), QPointF(s * 0.58, s * (0.38 + 0.1 * i)));
      break;
    case 6:  // region: a globe
      p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.2, s * 0.2);
      p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.08, s * 0.2);
      p.drawLine(QPointF(s * 0.3, s * 0.5), QPointF(s * 0.7, s * 0.5));
      break;
    case 7:  // school: a book
      p.drawLine(QPointF(s * 0.5, s * 0.34), QPointF(s * 0.5, s * 0.7));
      p.drawRect(QRectF(s * 0.3, s * 0.34, s * 0.4, s * 0.36));
      break;
    case 8:  // broadcaster: a microphone
      p.drawRoundedRect(QRectF(s * 0.43, s * 0.26, s * 0.14, s * 0.26), s * 0.07, s * 0.07);
      p.drawArc(QRectF(s * 0.36, s * 0.36, s * 0.28, s * 0.24), 180 * 16, 180 * 16);
      p.drawLine(QPointF(s * 0.5, s * 0.6), QPointF(s * 0.5, s * 0.72));
      break;
    case 9:  // other: three dots
      // A point takes the shape of the pen, so the round cap makes each one a dot of size / 16, or
      // 3.75 pixels at size 60.
      for (int i = 0; i < 3; ++i) p.drawPoint(QPointF(s * (0.38 + 0.12 * i), s * 0.5));
      break;
    case 11:  // arcade: a joystick
      p.drawRect(QRectF(s * 0.32, s * 0.6, s * 0.36, s * 0.12));
      p.drawLine(QPointF(s * 0.5, s * 0.6), QPointF(s * 0.5, s * 0.4));
      p.drawEllipse(QPointF(s * 0.5, s * 0.36), s * 0.06, s * 0.06);
      break;
    default:  // internet cafe: a monitor
      p.drawRect(QRectF(s * 0.3, s * 0.32, s * 0.4, s * 0.28));
      p.drawLine(QPointF(s * 0.42, s * 0.7), QPointF(s * 0.58, s * 0.7));
      break;
  }
  return img;
}

QImage background(int w, int h, int scene) {
  // Hue families: violet, teal-violet, warm dusk, purple-red, pale moon,
  // night blue, orange flare, dark red. Kept dark: the transcript covers
  // them.
  static const double hues[8] = {0.75, 0.55, 0.07, 0.9, 0.58, 0.63, 0.08, 0.0};
  const double hue = hues[scene % 8];
  // This format has no alpha and its pixels start out undefined, so the sky has to cover the whole
  // rectangle before anything is blended over it.
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, h);
  sky.setColorAt(0, hsv(hue, 0.7, 0.12));
  sky.setColorAt(0.6, hsv(hue + 0.04, 0.75, 0.24));
  sky.setColorAt(1, hsv(hue + 0.08, 0.8, 0.1));
  p.fillRect(img.rect(), sky);
  // The scene number is part of the seed, so scenes differ in layout as well as in hue.
  Random r(0x5EED0000ULL + std::uint64_t(scene));
  for (int i = 0; i < 5; ++i) {
    const QPointF c(r.range(0, w), r.range(0, h * 0.7));
    const double radius = r.range(w * 0.15, w * 0.4);
    QRadialGradient blob(c, radius);
    blob.setColorAt(0, hsv(hue + r.range(-0.05, 0.05), 0.7, 0.6, 0.28));
    blob.setColorAt(1, hsv(hue, 0.7, 0.3, 0));
    // Filling the whole image is fine, because the gradient ends at zero alpha and paints nothing
    // beyond its radius.
    p.fillRect(img.rect(), blob);
  }
  // The stars reach down to 0.8 of the height and may fall below the horizon; the ground is
  // painted last and covers those.
  for (int i = 0; i < 420; ++i) {
    const double b = r.range(0.3, 1.0);
    p.fillRect(QRectF(r.range(0, w), r.range(0, h * 0.8), 1.3, 1.3), QColor::fromRgbF(1, 1, 1, float(b * 0.7)));
  }
  if (scene == 4 || scene == 6) {  // a moon or a sun
    const QPointF c(w * 0.72, h * 0.26);
    QRadialGradient sun(c, w * 0.12);
    sun.setColorAt(0, hsv(hue, 0.3, 1.0, 0.9));
    sun.setColorAt(1, hsv(hue, 0.6, 0.5, 0));
    p.fillRect(img.rect(), sun);
  }
  QPainterPath ground;
  ground.moveTo(0, h);
  double y = h * r.range(0.72, 0.82);
  for (int x = 0; x <= w; x += 16) {
    // The horizon is a random walk: every 16 pixels it moves by up to 10, held between 0.66 and
    // 0.9 of the height. For h = 624 that is about 412 to 562.
    y = std::clamp(y + r.range(-10, 10), h * 0.66, h * 0.9);
    ground.lineTo(x, y);
  }
  ground.lineTo(w, h);
  ground.closeSubpath();
  p.fillPath(ground, hsv(hue + 0.02, 0.6, 0.06));
  return img;
}

// Fills a 912-pixel square with 6 by 6 tiles, row by row, each labelled with its atlas and tile
// number.
QImage portrait_atlas(int atlas) {
  const int tile = 152;
  QImage img(tile * 6, tile * 6, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font;
  // A size in pixels keeps the label independent of the screen's resolution setting.
  font.setPixelSize(13);
  font.setBold(true);
  p.setFont(font);
  for (int t = 0; t < 36; ++t) {
    // Tiles are numbered on through all atlases, so no two share a seed: the last tile of atlas 0
    // gets 36 and the first of atlas 1 gets 37. Adding 1 keeps the first seed from being zero.
    Random r(std::uint64_t(atlas) * 36 + std::uint64_t(t) + 1);
    // Each tile moves the hue on by 0.1854, so neighbours in a row look clearly different. Tile 6
    // reaches 1.1124 and wraps to 0.1124.
    const double hue = std::fmod((atlas * 36 + t) * 0.0618 * 3, 1.0);
    // The remainder gives the column and the integer quotient the row: tile 8 is in column 2, row
    // 1, at x = 304, y = 152.
    const QRectF cell((t % 6) * tile, (t / 6) * tile, tile, tile);
    QLinearGradient g(cell.topLeft(), cell.bottomRight());
    g.setColorAt(0, hsv(hue, 0.65, 0.5));
    g.setColorAt(1, hsv(hue + 0.1, 0.8, 0.16));
    p.fillRect(cell, g);
    // An emblem: a polygon of 3 to 8 corners, turned by the seed.
    const int corners = 3 + int(r.next() % 6);
    const double turn = r.range(0, M_PI);
    QPainterPath emblem;
    for (int i = 0; i < corners; ++i) {
      const double a = turn + 2 * M_PI * i / corners;
      const QPointF pt(cell.center().x() + tile * 0.3 * std::cos(a), cell.center().y() + tile * 0.3 * std::sin(a));
      if (i == 0)
        emblem.moveTo(pt);
      else
        emblem.lineTo(pt);
    }
    emblem.closeSubpath();
    p.fillPath(emblem, hsv(hue + 0.5, 0.5, 0.9, 0.85));
    p.setPen(QPen(hsv(hue + 0.5, 0.3, 1.0), 3));
    p.drawPath(emblem);
    p.setBrush(hsv(hue, 0.4, 0.2));
    p.setPen(Qt::NoPen);
    p.drawEllipse(cell.center(), tile * 0.1, tile * 0.1);
    p.setPen(QColor(255, 255, 255, 200));
    p.drawText(cell.adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("%1-%2").arg(atlas, 2, 10, QLatin1Char('0')).arg(t, 2, 10, QLatin1Char('0')));
  }
  return img;
}

}  // namespace images
