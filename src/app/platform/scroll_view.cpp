#include "app/platform/scroll_view.hpp"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace app::platform {

ScrollView::ScrollView(Rect frame) : View(frame), area_(new QScrollArea(this)) {
  area_->setFrameShape(QFrame::NoFrame);
  area_->setWidgetResizable(false);
  area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area_->setFocusPolicy(Qt::NoFocus);
  area_->viewport()->setAutoFillBackground(false);
  area_->setStyleSheet(QStringLiteral(
      "QScrollArea { background: transparent; }"
      "QScrollBar:vertical { width: 8px; background: transparent; margin: 0; }"
      "QScrollBar::handle:vertical { background: rgba(60, 110, 150, 160); min-height: 24px;"
      " border-radius: 3px; }"
      "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
      "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"));
  area_->setGeometry(0, 0, width(), height());
}

void ScrollView::set_document_view(View* document) {
  document_ = document;
  area_->setWidget(document);
  document->setVisible(!document->hidden());
}

Rect ScrollView::document_rect() const {
  if (!document_) return {};
  return {0, 0, document_->frame().width, document_->frame().height};
}

Rect ScrollView::visible_rect() const {
  const QSize vp = area_->viewport()->size();
  return {double(area_->horizontalScrollBar()->value()), double(area_->verticalScrollBar()->value()),
          double(vp.width()), double(vp.height())};
}

void ScrollView::scroll_to(Point origin) {
  area_->horizontalScrollBar()->setValue(int(std::lround(origin.x)));
  area_->verticalScrollBar()->setValue(int(std::lround(origin.y)));
}

void ScrollView::set_draws_background(bool on, Color c) {
  draws_background_ = on;
  background_ = c;
  update();
}

void ScrollView::resizeEvent(QResizeEvent* event) {
  View::resizeEvent(event);
  area_->setGeometry(0, 0, width(), height());
}

void ScrollView::paintEvent(QPaintEvent*) {
  if (!draws_background_) return;
  QPainter(this).fillRect(rect(), background_.qt());
}

}  // namespace app::platform
