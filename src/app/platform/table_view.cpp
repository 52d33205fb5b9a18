#include "app/platform/table_view.hpp"

#include <QMouseEvent>

#include <algorithm>

namespace app::platform {

TableView::TableView(Rect frame) : View(frame), min_height_(frame.height) {
  setFocusPolicy(Qt::ClickFocus);
}

View* TableView::row_view(int row) const {
  return row >= 0 && row < int(rows_.size()) ? rows_[size_t(row)] : nullptr;
}

void TableView::reload_data() {
  for (View* v : rows_) delete v;
  rows_.clear();
  const int count = source_ ? source_->number_of_rows(*this) : 0;
  if (selected_ >= count) selected_ = -1;
  const double content = count * (row_height_ + spacing_);
  Rect f = frame();
  f.height = std::max(min_height_, content);
  set_frame(f);
  for (int row = 0; row < count; ++row) {
    View* v = source_->view_for_row(*this, row);
    if (!v) continue;
    add_subview(v);
    v->set_frame({0, row * (row_height_ + spacing_), frame().width, row_height_});
    v->set_autoresizing_mask(mask::width);
    rows_.push_back(v);
  }
}

void TableView::select_row(int row) {
  if (row == selected_) return;
  selected_ = row;
  if (source_) source_->selection_did_change(*this);
}

int TableView::row_at(Point p) const {
  const int row = int(p.y / (row_height_ + spacing_));
  return p.y >= 0 && row < int(rows_.size()) ? row : -1;
}

void TableView::focusInEvent(QFocusEvent* event) {
  View::focusInEvent(event);
  did_become_first_responder();
}

void TableView::focusOutEvent(QFocusEvent* event) {
  View::focusOutEvent(event);
  did_resign_first_responder();
}

void TableView::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  const QPointF pos = event->position();
  const int row = row_at({pos.x(), pos.y()});
  if (row >= 0) select_row(row);
  event->accept();
}

}  // namespace app::platform
