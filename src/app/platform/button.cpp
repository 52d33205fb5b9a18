/*
 * A push button driven by mouse tracking. A left press on an enabled button starts tracking, moves
 * switch the highlight as the pointer leaves and returns, and the release sends the action only if
 * it lands inside. Painting reads the same highlight to choose the background and image.
 */
#include "app/platform/button.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "app/platform/plain_text.hpp"

namespace app::platform {

Button::Button(const QString& title, Rect frame) : View(frame), title_(title) {}

void Button::set_enabled(bool on) {
  enabled_ = on;
  update();
}

void Button::send_action() {
  if (on_action_) on_action_(*this);
}

void Button::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (!enabled_ || event->button() != Qt::LeftButton) return;
  tracking_ = true;
  set_highlighted(true);
  mouse_down_began();
}

void Button::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (tracking_) set_highlighted(rect().contains(event->position().toPoint()));
}

void Button::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (!tracking_) return;
  tracking_ = false;
  const bool inside = rect().contains(event->position().toPoint());
  set_highlighted(false);
  // The action may delete this button, so the pointer is checked before mouse_down_ended. Tracking
  // and highlight are reset earlier for the same reason: nothing after the action touches them.
  QPointer<Button> alive(this);
  if (inside) send_action();
  if (alive) mouse_down_ended(inside);
}

void Button::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(0, 0, width(), height());
  if (bordered_ && !image_) {
    p.setPen(QColor(90, 90, 90));
    p.setBrush(highlighted_ ? QColor(200, 200, 200) : QColor(235, 235, 235));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  }
  // Without an alternate image the normal one stays while highlighted.
  const ImageRef& shown = (highlighted_ && alternate_) ? alternate_ : image_;
  if (shown && position_ != ImagePosition::NoImage)
    draw_image(p, *shown, r, scaling_, enabled_ ? tint_ : Color{tint_.r, tint_.g, tint_.b, tint_.a * 0.5});
  if (position_ == ImagePosition::ImageOnly || title_.isEmpty()) return;
  Color c = tint_;
  if (!enabled_) c.a *= 0.5;
  p.setPen(c.qt());
  p.setFont(font_);
  Qt::Alignment a = Qt::AlignVCenter;
  a |= alignment_ == TextAlignment::Right    ? Qt::AlignRight
       : alignment_ == TextAlignment::Center ? Qt::AlignHCenter
                                             : Qt::AlignLeft;
  p.drawText(r, int(a), shown_plain_text(title_));
}

}  // namespace app::platform
