/*
 * Scrolls a document by moving a clip view's bounds origin and keeps a scroll bar in step with it.
 * Wheel turns, bar drags and calls in document coordinates end in ClipView::scroll_to_point, which
 * clamps the origin, notes whether the end shows and reports the change. The report goes first to
 * the ScrollView, which sets the bar from the clip view, then to the document. Changes of size
 * take the same path through keep_place.
 */
#include "app/platform/scroll_view.hpp"

#include <QApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace app::platform {
namespace {

// The scroller is drawn over the document's right edge, as overlay
// scrollers are, so the document keeps the whole width.
constexpr int kScrollerWidth = 8;
// Points per wheel line: three lines a notch, as the system scrolls.
constexpr double kLine = 20;
// A reader this close to the end of the document reads the end.
constexpr double kEndSlack = 4;

}  // namespace

View* ClipView::document_view() const { return document_.data(); }

bool ClipView::flipped() const { return document_ ? document_->flipped() : true; }

Rect ClipView::document_rect() const { return document_ ? document_->frame() : Rect{}; }

// A document 100 high at y 0 in a view of 300 would give -200; raising that to the document's own
// edge keeps the upper bound of std::clamp in scroll_to_point from falling below the lower one.
Point ClipView::max_origin() const {
  const Rect d = document_rect();
  return {std::max(d.x + d.width - frame().width, d.x), std::max(d.y + d.height - frame().height, d.y)};
}

Point ClipView::end_origin() const {
  const Rect d = document_rect();
  return {bounds().x, flipped() ? max_origin().y : d.y};
}

void ClipView::scroll_to_point(Point origin) {
  const Rect d = document_rect();
  const Point most = max_origin();
  const Point kept{std::clamp(origin.x, d.x, most.x), std::clamp(origin.y, d.y, most.y)};
  set_bounds_origin(kept);
  // For a flipped document 1000 high at y 0 under a view of 300, the end is 700: an origin of 697
  // counts as the end, 695 does not.
  at_end_ = std::abs(kept.y - end_origin().y) <= kEndSlack;
  document_changed();
}

// at_end_ still describes the old size while end_origin() uses the new one: a reader at 700 in
// that document goes to 800 when it grows to 1100.
void ClipView::keep_place() { scroll_to_point(keeps_end_ && at_end_ ? end_origin() : bounds().origin()); }

void ClipView::frame_did_change() { keep_place(); }

void ClipView::subview_frame_did_change(View* subview) {
  if (subview == document_.data()) keep_place();
}

void ClipView::document_changed() {
  if (on_change_) on_change_();
  if (document_) document_->visible_rect_did_change();
}

ScrollView::ScrollView(Rect frame)
    : View(frame), clip_(new ClipView(bounds())), bar_(new QScrollBar(Qt::Vertical, this)) {
  clip_->set_autoresizing_mask(mask::fill);
  add_subview(clip_);
  clip_->on_change_ = [this] { reflect_clip_view(); };
  bar_->setStyleSheet(
      QStringLiteral("QScrollBar:vertical { width: 8px; background: transparent; margin: 0; }"
                     "QScrollBar::handle:vertical { background: rgba(60, 110, 150, 160); min-height: 24px;"
                     " border-radius: 3px; }"
                     "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                     "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"));
  bar_->setFocusPolicy(Qt::NoFocus);
  bar_->setSingleStep(int(kLine));
  bar_->hide();
  // valueChanged also fires when reflect_clip_view sets the bar; reflecting_ drops those calls,
  // since the bar's whole numbers would otherwise round the origin just scrolled to.
  QObject::connect(bar_, &QScrollBar::valueChanged, this, [this](int value) {
    if (reflecting_ || !document_view()) return;
    // The scroller counts down from the document's top.
    const Rect d = clip_->document_rect();
    const double h = clip_->frame().height;
    const Point o = clip_->bounds().origin();
    clip_->scroll_to_point({o.x, clip_->flipped() ? d.y + value : d.y + d.height - h - value});
  });
  place_scroller();
}

void ScrollView::set_document_view(View* document) {
  View* old = clip_->document_view();
  if (old == document) return;
  if (old) {
    old->remove_from_superview();
    old->deleteLater();
  }
  // Set before add_subview, so the clip view already takes its flip from the new document.
  clip_->document_ = document;
  if (!document) {
    clip_->set_bounds_origin({});
    reflect_clip_view();
    return;
  }
  clip_->add_subview(document);
  clip_->scroll_to_point(document->frame().origin());
}

Rect ScrollView::document_rect() const {
  const View* d = document_view();
  return d ? Rect{0, 0, d->frame().width, d->frame().height} : Rect{};
}

Rect ScrollView::visible_rect() const {
  const Rect d = clip_->document_rect();
  const Rect b = clip_->bounds();
  return {b.x - d.x, b.y - d.y, b.width, b.height};
}

void ScrollView::scroll_to(Point origin) {
  const Rect d = clip_->document_rect();
  clip_->scroll_to_point({origin.x + d.x, origin.y + d.y});
}

void ScrollView::scroll_rect_to_visible(const Rect& r) {
  const Rect v = visible_rect();
  double y = v.y;
  // Flipped, with 100 to 400 showing, a rect from 380 to 420 gives y = 420 - 300 = 120. Otherwise
  // the top is max_y, so the tests swap ends.
  if (clip_->flipped()) {
    if (r.y < v.y || r.height > v.height)
      y = r.y;
    else if (r.max_y() > v.max_y())
      y = r.max_y() - v.height;
  } else {
    if (r.max_y() > v.max_y() || r.height > v.height)
      y = r.max_y() - v.height;
    else if (r.y < v.y)
      y = r.y;
  }
  if (y != v.y) scroll_to({v.x, y});
}

void ScrollView::set_draws_background(bool on, Color c) {
  draws_background_ = on;
  background_ = c;
  update();
}

void ScrollView::reflect_clip_view() {
  const Rect d = clip_->document_rect();
  const Rect b = clip_->bounds();
  const double spare = d.height - b.height;
  const double from_top = clip_->flipped() ? b.y - d.y : d.y + d.height - b.max_y();
  // The range is set before the value because QScrollBar clamps a value to its current range; both
  // calls can emit valueChanged, hence the flag around them.
  reflecting_ = true;
  bar_->setRange(0, spare > 0 ? int(std::lround(spare)) : 0);
  bar_->setPageStep(std::max(1, int(std::lround(b.height))));
  bar_->setValue(int(std::lround(from_top)));
  reflecting_ = false;
  bar_->setVisible(clip_->document_view() && spare >= 0.5);
  bar_->raise();
}

double ScrollView::scroller_width() { return kScrollerWidth; }

void ScrollView::place_scroller() { bar_->setGeometry(width() - kScrollerWidth, 0, kScrollerWidth, height()); }

void ScrollView::resizeEvent(QResizeEvent* event) {
  View::resizeEvent(event);
  place_scroller();
}

void ScrollView::paintEvent(QPaintEvent*) {
  if (!draws_background_) return;
  QPainter(this).fillRect(rect(), background_.qt());
}

void ScrollView::wheelEvent(QWheelEvent* event) {
  double dy = event->pixelDelta().y();
  // A mouse wheel reports 120 a notch: with wheelScrollLines at 3, one notch is 1 * 3 * 20 = 60
  // points.
  if (event->pixelDelta().isNull()) dy = event->angleDelta().y() / 120.0 * QApplication::wheelScrollLines() * kLine;
  const Rect d = clip_->document_rect();
  const Rect b = clip_->bounds();
  if (!document_view() || d.height <= b.height || dy == 0) {
    // An ignored wheel event goes on to the parent widget, so a scroll view around this one can
    // take it.
    event->ignore();
    return;
  }
  // Turning the wheel away from the user shows what lies above.
  clip_->scroll_to_point({b.x, clip_->flipped() ? b.y - dy : b.y + dy});
  event->accept();
}

}  // namespace app::platform
