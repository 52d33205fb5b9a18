#include "app/desktop/chat/tab_bar.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include "app/platform/image_view.hpp"
#include "app/platform/plain_text.hpp"

namespace app::desktop {
namespace {

constexpr double kHeadIndent = 14;
constexpr double kTailIndent = 38;

}  // namespace

void TabBar::frame_did_change() {
  if (frame().width == laid_out_width_) return;
  laid_out_width_ = frame().width;
  if (relayout_) relayout_();
}

QString TabButton::shown_title() const {
  const double room = std::max(0.0, frame().width - kHeadIndent - kTailIndent);
  return platform::elided_plain_text(title(), title_font(), room);
}

void TabButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(0, 0, width(), height());
  const platform::ImageRef& shown = highlighted() && alternate_image() ? alternate_image() : image();
  if (shown) platform::draw_image(p, *shown, r, image_scaling());
  platform::Color c = content_tint();
  if (!is_enabled()) c.a *= 0.5;
  p.setPen(c.qt());
  p.setFont(title_font());
  const QRectF text_box(kHeadIndent, 0, std::max(0.0, r.width() - kHeadIndent - kTailIndent), r.height());
  p.drawText(text_box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown_title());
}

}  // namespace app::desktop
