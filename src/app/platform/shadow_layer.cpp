/*
 * Blurs a view's alpha into a shadow picture and keeps that picture placed behind the view, in an
 * ancestor with room for it. render_source draws the view into a mask and blurs it only if the
 * mask changed; sync picks the host, watches the widgets below it and sets geometry, stacking and
 * visibility. The event filter on those widgets drives both: a repaint of the view queues a
 * render, while moves, resizes and shows end in sync. After a resize the render comes first,
 * because sync takes the layer's size from the image.
 */
#include "app/platform/shadow_layer.hpp"

#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/platform/scroll_view.hpp"

namespace app::platform {
namespace {

// One pass of a box blur of width 2r+1 along rows (stride 1) or columns.
void box_pass(std::vector<std::uint8_t>& a, int w, int h, int r, bool rows) {
  if (r <= 0) return;
  const int lines = rows ? h : w;
  const int length = rows ? w : h;
  const int step = rows ? 1 : w;
  // Holds a copy of the line, because results go back into the same array while the running sum
  // still needs the old values.
  std::vector<std::uint8_t> line(static_cast<std::size_t>(length));
  for (int l = 0; l < lines; ++l) {
    std::uint8_t* base = a.data() + (rows ? l * w : l);
    for (int i = 0; i < length; ++i) line[std::size_t(i)] = base[i * step];
    const int span = 2 * r + 1;
    int sum = 0;
    for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < length) ? line[std::size_t(i)] : 0;
    for (int i = 0; i < length; ++i) {
      base[i * step] = std::uint8_t((sum + span / 2) / span);
      const int out = i - r;
      const int in = i + r + 1;
      if (out >= 0) sum -= line[std::size_t(out)];
      if (in < length) sum += line[std::size_t(in)];
    }
  }
}

}  // namespace

QImage shadow_image(const QImage& source, Color color, double blur, int pad) {
  const QImage src = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int w = src.width() + 2 * pad;
  const int h = src.height() + 2 * pad;
  std::vector<std::uint8_t> alpha(std::size_t(w) * std::size_t(h), 0);
  for (int y = 0; y < src.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    for (int x = 0; x < src.width(); ++x) alpha[std::size_t((y + pad) * w + x + pad)] = std::uint8_t(qAlpha(line[x]));
  }
  // Three box blurs come close to a Gaussian of deviation blur / 2.
  const double sigma = blur / 2;
  if (sigma > 0) {
    // Chooses odd widths for the three passes. Blur 8 gives sigma 4 and an ideal width of 8.06, so
    // lower is 7, upper is 9 and m is -48 / -32 = 1.5, rounded to 2: the passes are 7, 7 and 9
    // wide, with radii 3, 3 and 4.
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const int m = int(std::lround((12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4)));
    for (int pass = 0; pass < 3; ++pass) {
      const int r = ((pass < m ? lower : upper) - 1) / 2;
      box_pass(alpha, w, h, r, true);
      box_pass(alpha, w, h, r, false);
    }
  }
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  const QColor c = color.qt();
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      // The output format is premultiplied, so the colour channels are scaled by the final alpha
      // as well.
      const int a = alpha[std::size_t(y * w + x)] * c.alpha() / 255;
      line[x] = qRgba(c.red() * a / 255, c.green() * a / 255, c.blue() * a / 255, a);
    }
  }
  return out;
}

ShadowLayer::ShadowLayer(View* source, Shadow shadow) : source_(source), shadow_(shadow) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  render_source();
  sync();
}

ShadowLayer::~ShadowLayer() {
  for (const QPointer<QWidget>& w : chain_)
    if (w) w->removeEventFilter(this);
}

void ShadowLayer::set_shadow(Shadow shadow) {
  if (shadow == shadow_) return;
  shadow_ = shadow;
  // With the old mask kept, an unchanged shape would make render_source return before it applied
  // the new colour or blur.
  mask_ = QImage();
  render_source();
  sync();
}

int ShadowLayer::pad() const {
  // Leaves room for the blur and then the offset: blur 8 with offset (0, -3) gives 12 + 1 + 3 =
  // 16. sync tests hosts with the same margin.
  return int(std::ceil(1.5 * shadow_.blur)) + 1 +
         int(std::ceil(std::max(std::abs(shadow_.offset.x), std::abs(shadow_.offset.y))));
}

void ShadowLayer::watch(const QList<QWidget*>& chain) {
  // Widgets in both chains keep their filter. The order is kept too, as ancestors_alpha skips the
  // first entry, the source.
  for (const QPointer<QWidget>& w : chain_)
    if (w && !chain.contains(w.data())) w->removeEventFilter(this);
  QList<QPointer<QWidget>> next;
  for (QWidget* w : chain) {
    if (!std::any_of(chain_.begin(), chain_.end(), [w](const QPointer<QWidget>& p) { return p == w; }))
      w->installEventFilter(this);
    next.push_back(w);
  }
  chain_ = std::move(next);
}

void ShadowLayer::sync() {
  View* source = source_.data();
  if (!source) return;
  // The host: the first ancestor whose bounds hold the whole shadow, a
  // scroll view's document or the window, whichever comes first.
  const int reach = pad();
  QList<QWidget*> chain{source};
  View* host = nullptr;
  for (View* v = source->superview(); v; v = v->superview()) {
    const Rect r = source->convert_to(source->bounds(), v).inset(-reach);
    const Rect b = v->bounds();
    const bool holds = r.x >= b.x && r.y >= b.y && r.max_x() <= b.max_x() && r.max_y() <= b.max_y();
    if (holds || !v->superview() || dynamic_cast<ClipView*>(v->superview())) {
      host = v;
      break;
    }
    chain.push_back(v);
  }
  // Done even without a host: a view that has no superview yet is placed when its ParentChange
  // event calls sync again.
  watch(chain);
  if (!host) {
    hide();
    return;
  }
  // setParent hides a widget, so setVisible has to follow, and stackUnder needs a sibling, so the
  // new parent must be in place before it.
  if (parentWidget() != host) setParent(host);
  const QPoint corner = source->mapTo(host, QPoint(0, 0));
  // A positive shadow offset points up while Qt's y grows downward: offset (0, -3) puts the shadow
  // 3 pixels lower.
  const QPoint offset(int(std::lround(shadow_.offset.x)), int(std::lround(-shadow_.offset.y)));
  setGeometry(QRect(corner - QPoint(reach, reach) + offset, image_.size()));
  stackUnder(chain.back());
  setVisible(source->isVisibleTo(host));
  if (ancestors_alpha() != painted_alpha_) update();
}

double ShadowLayer::ancestors_alpha() const {
  // The view's own alpha is in its rendering already.
  double alpha = 1;
  for (qsizetype i = 1; i < chain_.size(); ++i)
    if (auto* v = dynamic_cast<View*>(chain_[i].data())) alpha *= v->alpha();
  return alpha;
}

void ShadowLayer::queue_render() {
  if (render_queued_) return;
  render_queued_ = true;
  QTimer::singleShot(0, this, [this] { render_source(); });
}

void ShadowLayer::render_source() {
  // Cleared before the early returns, so that a later repaint can queue a render again.
  render_queued_ = false;
  View* source = source_.data();
  if (!source || rendering_) return;
  // A view nobody sees casts nothing yet: most shadows at launch belong to
  // panels that stay hidden, and drawing them all held the window back.
  if (!source->isVisible()) {
    stale_ = true;
    return;
  }
  stale_ = false;
  QImage mask(source->size(), QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  // render() sends the view paint events that pass through eventFilter; the flag keeps them from
  // queueing another render.
  rendering_ = true;
  source->render(&mask, QPoint(), QRegion(), QWidget::DrawChildren);
  rendering_ = false;
  if (mask == mask_) return;
  mask_ = std::move(mask);
  image_ = shadow_image(mask_, shadow_.color, shadow_.blur, pad());
  resize(image_.size());
  update();
}

bool ShadowLayer::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Paint:
      // The view drew itself again; its shape may have changed. Looked at
      // after the paint, so drawing it here does not recurse.
      if (watched == source_.data() && !rendering_) queue_render();
      if (ancestors_alpha() != painted_alpha_) update();
      break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::ZOrderChange:
      if (event->type() == QEvent::Resize && watched == source_.data()) render_source();
      if (event->type() == QEvent::Show && stale_ && source_ && source_->isVisible()) {
        // While the window itself is being shown, after it is on screen.
        const QWindow* window = source_->window()->windowHandle();
        if (window != nullptr && window->isExposed())
          render_source();
        else
          queue_render();
      }
      sync();
      break;
    default: break;
  }
  // The filter only observes; returning false lets the watched widget handle its event.
  return false;
}

void ShadowLayer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Remembered so that sync and eventFilter ask for a repaint only when the ancestors' alpha has
  // changed since.
  painted_alpha_ = ancestors_alpha();
  p.setOpacity(painted_alpha_);
  p.drawImage(0, 0, image_);
}

}  // namespace app::platform
