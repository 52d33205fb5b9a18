/*
 * Draws a decoded preview scaled to fit its view; for an animation, a single-shot timer advances
 * the frame, and each step rearms it with the new frame's own delay.
 */
#include "app/desktop/media/media_preview_view.hpp"

#include <QPainter>

#include "app/platform/image_view.hpp"

namespace app::desktop {

MediaPreviewView::MediaPreviewView(platform::Rect frame, std::shared_ptr<const media::Preview> preview)
    : platform::View(frame), preview_(std::move(preview)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { advance(); });
  // A still picture's delays_ms is empty, so front() is reached only for an animation.
  if (preview_->animated()) timer_.start(preview_->delays_ms.front());
}

void MediaPreviewView::advance() {
  // Loops without end: of three frames, index 2 is followed by 0.
  frame_ = (frame_ + 1) % preview_->frames.size();
  update();
  timer_.start(preview_->delays_ms[frame_]);
}

void MediaPreviewView::paintEvent(QPaintEvent*) {
  if (preview_->frames.empty()) return;
  QPainter painter(this);
  const platform::Image image(preview_->frames[frame_]);
  platform::draw_image(painter, image, QRectF(0, 0, width(), height()), platform::ImageScaling::ProportionallyUpOrDown);
}

}  // namespace app::desktop
