/*
 * Paints an image into a rectangle, as a nine-patch or by one of four scaling modes. ImageView
 * passes its whole bounds, scaling and tint to draw_image, which works with any painter. Caps take
 * precedence over the scaling mode, and a tint affects only template images.
 */
#include "app/platform/image_view.hpp"

#include <QPainter>
#include <qdrawutil.h>

#include <algorithm>

namespace app::platform {
namespace {

QImage tinted(const QImage& src, const Color& c) {
  QImage out = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter p(&out);
  // SourceIn keeps the picture's alpha and replaces its colour, which is why the copy needs a
  // format with alpha.
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(out.rect(), c.qt());
  return out;
}

}  // namespace

void draw_image(QPainter& painter, const Image& image, const QRectF& target, ImageScaling scaling,
                std::optional<Color> tint) {
  // The conditional yields a temporary QImage, kept alive by the const reference; the untinted
  // copy shares its pixels.
  const QImage& src = (tint && image.template_image) ? tinted(image.pixels(), *tint) : image.pixels();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (image.caps) {
    const CapInsets& c = *image.caps;
    // Fractional insets are truncated: 4.8 becomes 4.
    const QMargins m(int(c.left), int(c.top), int(c.right), int(c.bottom));
    qDrawBorderPixmap(&painter, target.toRect(), m, QPixmap::fromImage(src), src.rect(), m, QTileRules(Qt::RepeatTile));
    return;
  }
  const QSizeF size = src.size();
  QRectF dest = target;
  switch (scaling) {
    case ImageScaling::AxesIndependently: break;
    case ImageScaling::None:
      dest = QRectF(QPointF(), size);
      dest.moveCenter(target.center());
      break;
    case ImageScaling::ProportionallyDown:
    case ImageScaling::ProportionallyUpOrDown: {
      double k = std::min(target.width() / size.width(), target.height() / size.height());
      // A 200x100 image in a 100x100 target gets k = 0.5 and is drawn 100x50, centred; a 50x50 one
      // would get 2, capped here to 1.
      if (scaling == ImageScaling::ProportionallyDown) k = std::min(k, 1.0);
      dest = QRectF(QPointF(), size * k);
      dest.moveCenter(target.center());
      break;
    }
  }
  painter.drawImage(dest, src);
}

ImageView::ImageView(Rect frame, ImageRef image) : View(frame), image_(std::move(image)) {
  // Clicks pass through to the widget beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

ImageView::~ImageView() = default;

void ImageView::set_image(ImageRef image) {
  image_ = std::move(image);
  update();
}

void ImageView::paintEvent(QPaintEvent*) {
  if (!image_) return;
  QPainter p(this);
  draw_image(p, *image_, QRectF(0, 0, width(), height()), scaling_, tint_);
}

}  // namespace app::platform
