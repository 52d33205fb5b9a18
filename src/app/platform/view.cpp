#include "app/platform/view.hpp"

#include "app/platform/shadow_layer.hpp"

#include <QGraphicsEffect>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace app::platform {

// The alpha of the whole subtree. (Shadows are drawn by a ShadowLayer in an
// ancestor with room for them, as an effect would be clipped by the
// superview.)
class ViewEffect : public QGraphicsEffect {
 public:
  explicit ViewEffect(QObject* parent) : QGraphicsEffect(parent) { ++live_effects; }
  ~ViewEffect() override { --live_effects; }
  ViewEffect(const ViewEffect&) = delete;
  ViewEffect& operator=(const ViewEffect&) = delete;

  void set_alpha(double alpha) {
    alpha_ = alpha;
    update();
  }

 protected:
  void draw(QPainter* painter) override {
    // A fully transparent view (a panel faded out, not yet hidden) would
    // still draw its whole subtree into a picture every frame.
    if (painter->opacity() * alpha_ <= 0) return;
    if (draw_veiled(painter)) return;
    QPoint offset;
    const QPixmap pixmap = picture_of_subtree(*painter, &offset);
    painter->save();
    painter->setOpacity(painter->opacity() * alpha_);
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(offset, pixmap);
    painter->restore();
  }

 private:
  // The subtree drawn into a picture of its own, placed at `offset` in the
  // painter's device. Not Qt's sourcePixmap: Qt keeps the last such picture
  // and draws the source from it, where it was taken, whenever the source
  // is drawn straight (draw_veiled) until the view itself changes. A
  // picture taken inside a fading ancestor's picture would then come back
  // once the ancestor is whole: stale, out of place, and cut to the view.
  QPixmap picture_of_subtree(const QPainter& painter, QPoint* offset) const {
    auto* view = qobject_cast<QWidget*>(parent());
    if (!view) return {};
    const QTransform& transform = painter.worldTransform();
    const QRect area = transform.mapRect(QRectF(view->rect())).toAlignedRect();
    *offset = area.topLeft();
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1;
    QPixmap picture(area.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    view->render(&picture, transform.map(QPoint()) - area.topLeft(), QRegion(), QWidget::DrawChildren);
    return picture;
  }

  // Draws the subtree straight into the window's image, as it is drawn
  // without an alpha, and then what was beneath it over it at 1 - alpha:
  // the same picture as the subtree drawn at alpha over what lies beneath,
  // but only the part being repainted is drawn, and into no picture of its
  // own (a fading chat area would otherwise be drawn whole into one every
  // frame). Only for a window's raster image drawn at full opacity; false
  // otherwise.
  bool draw_veiled(QPainter* painter) {
    // A view at an alpha inside this one would begin a painter of its own on
    // the window's image while this one's is still active there: Qt refuses
    // it and that view is not drawn. Both are then drawn into pictures.
    if (live_effects > 1 && has_faded_descendant()) return false;
    QPaintDevice* device = painter->device();
    QPaintEngine* engine = painter->paintEngine();
    if (!device || !engine || device->devType() != QInternal::Image || engine->type() != QPaintEngine::Raster ||
        painter->opacity() < 1)
      return false;
    auto* image = static_cast<QImage*>(device);
    const QRect area = engine->systemClip().boundingRect() & image->rect();
    if (area.isEmpty()) return true;
    QImage beneath = image->copy(area);
    drawSource(painter);
    const qreal ratio = image->devicePixelRatio();
    beneath.setDevicePixelRatio(ratio);
    painter->save();
    painter->resetTransform();
    painter->setOpacity(1 - alpha_);
    painter->drawImage(QPointF(area.topLeft()) / ratio, beneath);
    painter->restore();
    return true;
  }

  bool has_faded_descendant() const {
    const auto* view = qobject_cast<const QWidget*>(parent());
    if (!view) return true;
    for (const QWidget* child : view->findChildren<QWidget*>())
      if (child->isVisible() && child->graphicsEffect() && child->graphicsEffect()->isEnabled()) return true;
    return false;
  }

  double alpha_ = 1;
  // Views at an alpha, over every window: while only one exists, no view
  // inside it fades.
  static inline int live_effects = 0;
};

View::View(Rect frame) : frame_(frame) {
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  resize(int(std::lround(frame.width)), int(std::lround(frame.height)));
}

View::~View() {
  delete satellite_.data();
  delete shadow_layer_.data();
}

View* View::superview() const { return dynamic_cast<View*>(parentWidget()); }

void View::set_frame(const Rect& frame) {
  if (frame == frame_) return;
  const Size old = frame_.size();
  frame_ = frame;
  project();
  if (old != frame_.size()) layout_subviews(old);
  sync_satellite();
  frame_did_change();
  if (View* parent = superview()) parent->subview_frame_did_change(this);
}

void View::set_bounds_origin(Point origin) {
  if (origin == bounds_origin_) return;
  bounds_origin_ = origin;
  for (View* child : subviews()) {
    child->project();
    child->sync_satellite();
  }
}

void View::project() {
  View* parent = superview();
  if (!parent) {
    if (!in_root_resize_) resize(int(std::lround(frame_.width)), int(std::lround(frame_.height)));
    return;
  }
  const Point o = parent->bounds_origin_;
  const double y = frame_.y - o.y;
  const double top = parent->flipped() ? y : parent->frame_.height - y - frame_.height;
  const QMargins out = projection_outset();
  const long x0 = std::lround(frame_.x - o.x) - out.left();
  const long x1 = std::lround(frame_.x - o.x + frame_.width) + out.right();
  const long y0 = std::lround(top) - out.top();
  const long y1 = std::lround(top + frame_.height) + out.bottom();
  setGeometry(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
}

void View::layout_subviews(Size old_size) {
  for (View* child : subviews()) {
    const Rect next = autoresize(child->frame_, child->mask_, old_size, frame_.size());
    if (next != child->frame_) {
      child->set_frame(next);
    } else {
      child->project();
      child->sync_satellite();
    }
  }
}

void View::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (superview()) return;
  // A root view follows the size Qt gives it (the window's content view).
  const Size now{double(event->size().width()), double(event->size().height())};
  if (std::lround(frame_.width) == event->size().width() && std::lround(frame_.height) == event->size().height())
    return;
  const Size old = frame_.size();
  frame_.width = now.width;
  frame_.height = now.height;
  in_root_resize_ = true;
  layout_subviews(old);
  in_root_resize_ = false;
  frame_did_change();
}

void View::set_alpha(double a) {
  alpha_ = a;
  update_effect();
  if (satellite_) satellite_->set_alpha(a);
}

void View::set_shadow(std::optional<Shadow> s) {
  shadow_ = s;
  if (!s) {
    delete shadow_layer_.data();
    return;
  }
  if (shadow_layer_)
    shadow_layer_->set_shadow(*s);
  else
    shadow_layer_ = new ShadowLayer(this, *s);
}

void View::update_effect() {
  if (alpha_ >= 1.0) {
    if (effect_) {
      setGraphicsEffect(nullptr);  // deletes it
      effect_ = nullptr;
    }
    return;
  }
  if (!effect_) {
    effect_ = new ViewEffect(this);
    setGraphicsEffect(effect_);
  }
  effect_->set_alpha(alpha_);
}

void View::set_hidden(bool h) {
  hidden_ = h;
  if (parentWidget()) setVisible(!h);
  if (satellite_) satellite_->set_hidden(h);
}

void View::add_subview(View* child) {
  child->setParent(this);
  child->project();
  child->setVisible(!child->hidden_);
  child->raise();
  child->sync_satellite();
}

void View::add_subview_below(View* child, View* sibling) {
  child->setParent(this);
  child->project();
  child->setVisible(!child->hidden_);
  child->stackUnder(sibling);
  child->sync_satellite();
}

void View::remove_from_superview() {
  if (satellite_) satellite_->setParent(nullptr);
  hide();
  setParent(nullptr);
}

std::vector<View*> View::subviews() const {
  std::vector<View*> out;
  for (QObject* o : children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (auto* v = dynamic_cast<View*>(w)) out.push_back(v);
  }
  return out;
}

bool View::is_descendant_of(const View* ancestor) const {
  for (const QWidget* w = this; w; w = w->parentWidget())
    if (w == ancestor) return true;
  return false;
}

// Each step adds where a view's bounds sit in its superview's widget; the
// root's own frame is the window's, so it adds nothing.
QRectF View::to_root_top_left(const Rect& r, const View** root) const {
  const View* v = this;
  double left = r.x - bounds_origin_.x;
  double top = flipped() ? r.y - bounds_origin_.y : frame_.height - (r.y - bounds_origin_.y) - r.height;
  while (View* p = v->superview()) {
    const Point o = p->bounds_origin_;
    left += v->frame_.x - o.x;
    top += p->flipped() ? v->frame_.y - o.y : p->frame_.height - (v->frame_.y - o.y) - v->frame_.height;
    v = p;
  }
  *root = v;
  return {left, top, r.width, r.height};
}

Rect View::from_root_top_left(const QRectF& r) const {
  const View* root = nullptr;
  const QRectF corner = to_root_top_left(bounds(), &root);
  const double left = r.x() - corner.x() + bounds_origin_.x;
  const double top = r.y() - corner.y();
  const double y = flipped() ? top + bounds_origin_.y : frame_.height - top - r.height() + bounds_origin_.y;
  return {left, y, r.width(), r.height()};
}

namespace {
const View* root_of(const View* v) {
  while (View* p = v->superview()) v = p;
  return v;
}
}  // namespace

Rect View::convert_to(const Rect& r, const View* other) const {
  const View* root = nullptr;
  const QRectF a = to_root_top_left(r, &root);
  return (other ? other : root)->from_root_top_left(a);
}

Rect View::convert_from(const Rect& r, const View* other) const {
  return (other ? other : root_of(this))->convert_to(r, this);
}

Point View::convert_point_to(Point p, const View* other) const { return convert_to({p.x, p.y, 0, 0}, other).origin(); }

Point View::convert_point_from(Point p, const View* other) const {
  return convert_from({p.x, p.y, 0, 0}, other).origin();
}

Point View::point_from_qt(QPointF local) const {
  const QMargins out = projection_outset();
  const double x = local.x() - out.left();
  const double y = local.y() - out.top();
  return {x + bounds_origin_.x, (flipped() ? y : frame_.height - y) + bounds_origin_.y};
}

Rect View::visible_rect() const {
  const View* root = nullptr;
  QRectF shown = to_root_top_left(bounds(), &root);
  for (const View* v = superview(); v; v = v->superview()) {
    const View* ignored = nullptr;
    shown = shown.intersected(v->to_root_top_left(v->bounds(), &ignored));
  }
  if (shown.isEmpty()) return {bounds_origin_.x, bounds_origin_.y, 0, 0};
  return from_root_top_left(shown);
}

View* View::overflow(double outset) {
  if (!satellite_) {
    satellite_ = new View();
    satellite_->setAttribute(Qt::WA_TransparentForMouseEvents);
    satellite_outset_ = outset;
    satellite_->set_alpha(alpha_);
    satellite_->hidden_ = hidden_;
    sync_satellite();
  }
  return satellite_.data();
}

void View::add_overflow_subview(View* child) {
  View* sat = overflow(satellite_outset_ > 0 ? satellite_outset_ : 200);
  Rect f = child->frame();
  f.x += satellite_outset_;
  f.y += satellite_outset_;
  sat->add_subview(child);
  child->set_frame(f);
}

void View::sync_satellite() {
  if (!satellite_) return;
  View* parent = superview();
  if (!parent) return;
  if (satellite_->parentWidget() != parent) {
    satellite_->setParent(parent);
    satellite_->setVisible(!hidden_);
  }
  satellite_->set_frame(frame_.inset(-satellite_outset_));
  satellite_->stackUnder(this);
}

void View::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  cursor_update();
  mouse_entered();
}

void View::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  mouse_exited();
}

void invalidate_cursor_rects(View* root) {
  if (!root) return;
  root->reset_cursor_rects();
  for (View* child : root->subviews()) invalidate_cursor_rects(child);
}

void refresh_tracking_areas(View* root) {
  if (!root) return;
  root->update_tracking_areas();
  for (View* child : root->subviews()) refresh_tracking_areas(child);
}

}  // namespace app::platform
