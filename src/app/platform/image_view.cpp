#include "app/platform/image_view.hpp"

#include <QBuffer>
#include <QMovie>
#include <QPainter>
#include <qdrawutil.h>

#include <algorithm>

namespace app::platform {
namespace {

QImage tinted(const QImage& src, const Color& c) {
  QImage out = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter p(&out);
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(out.rect(), c.qt());
  return out;
}

}  // namespace

void draw_image(QPainter& painter, const Image& image, const QRectF& target, ImageScaling scaling,
                std::optional<Color> tint) {
  const QImage& src = (tint && image.template_image) ? tinted(image.pixels(), *tint) : image.pixels();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (image.caps) {
    const CapInsets& c = *image.caps;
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
      if (scaling == ImageScaling::ProportionallyDown) k = std::min(k, 1.0);
      dest = QRectF(QPointF(), size * k);
      dest.moveCenter(target.center());
      break;
    }
  }
  painter.drawImage(dest, src);
}

ImageView::ImageView(Rect frame, ImageRef image) : View(frame), image_(std::move(image)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

ImageView::~ImageView() = default;

void ImageView::set_image(ImageRef image) {
  image_ = std::move(image);
  restart_movie();
  update();
}

void ImageView::set_animates(bool on) {
  animates_ = on;
  restart_movie();
}

void ImageView::restart_movie() {
  movie_.reset();
  movie_source_.reset();
  if (!animates_ || !image_ || !image_->frames) return;
  movie_bytes_ = *image_->frames;
  movie_source_ = std::make_unique<QBuffer>(&movie_bytes_);
  movie_source_->open(QIODevice::ReadOnly);
  movie_ = std::make_unique<QMovie>(movie_source_.get());
  movie_->setCacheMode(QMovie::CacheNone);
  QObject::connect(movie_.get(), &QMovie::frameChanged, this, [this] { update(); });
  if (isVisible()) movie_->start();
}

void ImageView::showEvent(QShowEvent* event) {
  View::showEvent(event);
  if (!movie_) return;
  if (movie_->state() == QMovie::NotRunning)
    movie_->start();
  else
    movie_->setPaused(false);
}

void ImageView::hideEvent(QHideEvent* event) {
  View::hideEvent(event);
  if (movie_ && movie_->state() == QMovie::Running) movie_->setPaused(true);
}

void ImageView::paintEvent(QPaintEvent*) {
  if (!image_) return;
  QPainter p(this);
  const QRectF target(0, 0, width(), height());
  if (movie_ && movie_->state() != QMovie::NotRunning) {
    // A frame the decoder refused (past the allocation limit) draws nothing.
    Image frame(movie_->currentImage(), image_->caps);
    frame.template_image = image_->template_image;
    if (!frame.pixels().isNull()) draw_image(p, frame, target, scaling_, tint_);
    return;
  }
  draw_image(p, *image_, target, scaling_, tint_);
}

}  // namespace app::platform
