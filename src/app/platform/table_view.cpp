/*
 * Shows a data source's rows with views only for the rows in sight, and reuses those views as the
 * table scrolls. tile() recycles live views that left the visible range and fetches views for rows
 * that entered it. Views on rows are in live_, spare ones in pool_ (mirrored by pooled_), and
 * those still animating out in leaving_. Row changes gather in pending_ between begin_updates and
 * end_updates and are applied together; the data source must report the new row count by then.
 * suspended_ and tiling_ keep tile() from running on half-changed state.
 */
#include "app/platform/table_view.hpp"

#include <QMouseEvent>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "app/platform/scroll_view.hpp"

namespace app::platform {

void RowAnimator::remove(View* row, Rect from, unsigned options, double seconds, Completion done) {
  row->set_frame(from);
  Rect to = from;
  switch (options & 0xF0) {
    case row_animation::slide_left: to.x -= from.width; break;
    case row_animation::slide_right: to.x += from.width; break;
    case row_animation::slide_up: to.y -= from.height; break;
    case row_animation::slide_down: to.y += from.height; break;
    default: break;
  }
  const bool fade = options & row_animation::fade;
  if (to == from && !fade) {
    // The table puts the view out of sight when it takes it back.
    post(std::move(done));
    return;
  }
  // done goes to just one animation, so that it is not run twice: to the fade if there is one,
  // else to the slide.
  if (to != from) animate_frame(row, to, seconds, fade ? Completion{} : std::move(done));
  if (fade) animate_alpha(row, 0, seconds, std::move(done));
}

void RowAnimator::insert(View* row, Rect to, unsigned options, double seconds) {
  Rect from = to;
  // A row travels the same way as in remove, so its start lies on the opposite side: slide_left
  // with a width of 300 starts 300 to the right of its place.
  switch (options & 0xF0) {
    case row_animation::slide_down: from.y -= to.height; break;
    case row_animation::slide_up: from.y += to.height; break;
    case row_animation::slide_left: from.x += to.width; break;
    case row_animation::slide_right: from.x -= to.width; break;
    default: break;
  }
  row->set_frame(from);
  if (from != to) animate_frame(row, to, seconds);
  if (options & row_animation::fade) {
    row->set_alpha(0);
    animate_alpha(row, 1, seconds);
  }
}

void RowAnimator::move(View* row, Rect from, Rect to, double seconds) {
  row->set_frame(from);
  animate_frame(row, to, seconds);
}

TableView::TableView(Rect frame) : View(frame), min_height_(frame.height) { setFocusPolicy(Qt::ClickFocus); }

TableView::~TableView() = default;

void TableView::set_row_height(double h) {
  row_height_ = h;
  reload_data();
}

void TableView::set_intercell_spacing(double s) {
  spacing_ = s;
  reload_data();
}

// Includes the spacing below the row, so neighbouring rects touch: with height 20 and spacing 2,
// row 3 covers 66 to 88, while its view ends at 86.
Rect TableView::rect_of_row(int row) const {
  return {0, row * (row_height_ + spacing_), frame().width, row_height_ + spacing_};
}

Rect TableView::frame_of_row(int row) const { return {0, row * (row_height_ + spacing_), frame().width, row_height_}; }

View* TableView::row_view(int row) const {
  auto it = live_.find(row);
  return it == live_.end() ? nullptr : it->second;
}

View* TableView::make_view(const QString& identifier) {
  // Searched newest first: reload_rows puts a row's old view at the back of the pool so that it is
  // offered again before others.
  for (auto it = pool_.rbegin(); it != pool_.rend(); ++it) {
    View* v = *it;
    if (v->identifier() != identifier) continue;
    pool_.erase(std::next(it).base());
    pooled_.erase(v);
    return v;
  }
  return nullptr;
}

// Makes only the spares still missing for this identifier. They wait as parked subviews, so fetch
// need not add them later.
void TableView::keep_spare_views(const QString& identifier, int count, const std::function<View*()>& make) {
  int spare = int(std::count_if(pool_.begin(), pool_.end(), [&](View* v) { return v->identifier() == identifier; }));
  for (; spare < count; ++spare) {
    View* v = make();
    if (!v) return;
    v->set_identifier(identifier);
    v->set_autoresizing_mask(mask::width);
    park(v);
    add_subview(v);
    pool_.push_back(v);
    pooled_.insert(v);
  }
}

void TableView::park(View* v) {
  Rect f = frame_of_row(0);
  f.y = kParkedY;
  v->set_frame(f);
}

double TableView::min_height() const {
  // In a scroll view the table fills the visible height, as the clip
  // view's size may change with the window.
  if (auto* clip = dynamic_cast<const ClipView*>(superview())) return clip->frame().height;
  return min_height_;
}

void TableView::fit_height() {
  Rect f = frame();
  f.height = std::max(min_height(), count_ * (row_height_ + spacing_));
  set_frame(f);
}

std::pair<int, int> TableView::rows_in_view() const {
  const Rect vis = visible_rect();
  const double pitch = row_height_ + spacing_;
  // The empty range {0, -1} makes tile() recycle every live row and fetch none.
  if (count_ == 0 || vis.height <= 0 || pitch <= 0) return {0, -1};
  const int first = std::clamp(int(std::floor(vis.y / pitch)), 0, count_ - 1);
  // Taking 1 from the ceiling leaves out a row that only touches the bottom edge: with a pitch of
  // 22, a view from 30 to 110 shows rows 1 to 4, as 110 / 22 is exactly 5.
  const int last = std::clamp(int(std::ceil(vis.max_y() / pitch)) - 1, 0, count_ - 1);
  return {first, last};
}

View* TableView::fetch(int row) {
  View* v = source_->view_for_row(*this, row);
  if (!v) return nullptr;
  // The data source may return a pooled view without going through make_view; left in the pool, it
  // could be given to a second row.
  pooled_.erase(v);
  std::erase(pool_, v);
  v->set_autoresizing_mask(mask::width);
  v->set_frame(frame_of_row(row));
  if (v->superview() != this) add_subview(v);
  v->set_hidden(false);
  return v;
}

void TableView::settle(View* v) {
  // A recycled view must not be moved later by an animation of its old row.
  stop_animation(v, "frame");
  stop_animation(v, "alpha");
  v->set_alpha(1);
}

void TableView::recycle(View* v) {
  // Forgotten first, so a removal animation that finishes later finds nothing to recycle.
  leaving_.erase(v);
  if (pooled_.contains(v)) return;
  settle(v);
  if (v->identifier().isEmpty()) {
    v->deleteLater();  // the view may be inside one of its own events
    return;
  }
  // Put out of sight, not hidden: showing a hidden view again makes Qt ask
  // the display server where the pointer is, a round trip for every row
  // that a flush brings into view.
  park(v);
  pool_.push_back(v);
  pooled_.insert(v);
}

void TableView::tile() {
  if (suspended_ || tiling_ || !source_) return;
  tiling_ = true;
  const auto [first, last] = rows_in_view();
  // Recycling comes before fetching, so a row scrolled in can take the view of one just scrolled
  // out.
  for (auto it = live_.begin(); it != live_.end();) {
    if (it->first < first || it->first > last) {
      recycle(it->second);
      it = live_.erase(it);
    } else {
      ++it;
    }
  }
  for (int row = first; row <= last; ++row)
    if (!live_.contains(row))
      if (View* v = fetch(row)) live_[row] = v;
  tiling_ = false;
}

void TableView::reload_data() {
  // fit_height can change the frame, and frame_did_change tiles; that waits until count_ and the
  // height agree.
  suspended_ = true;
  for (auto& [row, v] : live_) recycle(v);
  live_.clear();
  count_ = source_ ? std::max(0, source_->number_of_rows(*this)) : 0;
  if (selected_ >= count_) selected_ = -1;
  fit_height();
  suspended_ = false;
  tile();
}

void TableView::visible_rect_did_change() {
  fit_height();
  tile();
}

void TableView::frame_did_change() { tile(); }

void TableView::reload_rows(const std::vector<int>& rows) {
  if (!source_) return;
  for (int row : rows) {
    auto it = live_.find(row);
    // A row without a view needs nothing now: the data source is asked for it when it comes into
    // view.
    if (it == live_.end()) continue;
    View* old = it->second;
    live_.erase(it);
    settle(old);
    // Offered first to the data source, where it stands: a view configured
    // again in place is never taken out of the window and put back.
    if (!old->identifier().isEmpty()) {
      pool_.push_back(old);
      pooled_.insert(old);
    }
    View* v = fetch(row);
    if (v) live_[row] = v;
    if (v != old) {
      if (old->identifier().isEmpty())
        old->deleteLater();
      else
        park(old);
    }
  }
}

std::vector<int> TableView::rows_with_views() const {
  std::vector<int> rows;
  rows.reserve(live_.size());
  for (const auto& [row, view] : live_) rows.push_back(row);
  return rows;
}

void TableView::begin_updates() {
  if (update_depth_++ > 0) return;
  // origin[i] is the old row now at place i, or -1 for an inserted one. Four rows start as 0 1 2
  // 3; removing row 1 and then inserting at 1 gives 0 -1 2 3.
  pending_.origin.resize(std::size_t(count_));
  std::iota(pending_.origin.begin(), pending_.origin.end(), 0);
  pending_.options.assign(std::size_t(count_), 0);
  pending_.removed.clear();
}

void TableView::end_updates(double seconds) {
  // Only the outermost call applies the changes, so an inner call's seconds have no effect.
  if (update_depth_ == 0 || --update_depth_ > 0) return;
  apply_updates(seconds);
}

void TableView::remove_rows(const std::vector<int>& rows, unsigned animation) {
  begin_updates();
  std::vector<int> sorted = rows;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  // One pass closes every gap: a few rows out of a long table cost one
  // move of the rows after them, not one per removed row.
  const int n = int(pending_.origin.size());
  // Row numbers refer to the table as earlier changes in the batch left it. Removing {1, 3} from 0
  // 1 2 3 leaves 0 2 and records 1 and 3; numbers out of range are passed over.
  std::size_t next = 0, kept = 0;
  for (int row = 0; row < n; ++row) {
    while (next < sorted.size() && sorted[next] < row) ++next;
    if (next < sorted.size() && sorted[next] == row) {
      // A row inserted in the same batch has no old view to animate out, so it leaves no record.
      if (const int old = pending_.origin[std::size_t(row)]; old >= 0) pending_.removed[old] = animation;
      continue;
    }
    pending_.origin[kept] = pending_.origin[std::size_t(row)];
    pending_.options[kept] = pending_.options[std::size_t(row)];
    ++kept;
  }
  pending_.origin.resize(kept);
  pending_.options.resize(kept);
  end_updates();
}

void TableView::insert_rows(const std::vector<int>& rows, unsigned animation) {
  begin_updates();
  std::vector<int> sorted = rows;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  // Each row is its place after the insertions before it; one pass builds
  // the rows with all of them in.
  Pending out;
  out.origin.reserve(pending_.origin.size() + sorted.size());
  out.options.reserve(pending_.origin.size() + sorted.size());
  std::size_t from = 0;
  for (int row : sorted) {
    // Inserting {1, 3} into 0 1 2 gives 0 -1 1 -1 2, so the new rows land at 1 and 3. A negative
    // number counts as 0, and one past the end appends.
    const std::size_t at = std::size_t(std::max(row, 0));
    while (out.origin.size() < at && from < pending_.origin.size()) {
      out.origin.push_back(pending_.origin[from]);
      out.options.push_back(pending_.options[from]);
      ++from;
    }
    out.origin.push_back(-1);
    out.options.push_back(animation);
  }
  out.origin.insert(out.origin.end(), pending_.origin.begin() + std::ptrdiff_t(from), pending_.origin.end());
  out.options.insert(out.options.end(), pending_.options.begin() + std::ptrdiff_t(from), pending_.options.end());
  pending_.origin = std::move(out.origin);
  pending_.options = std::move(out.options);
  end_updates();
}

void TableView::apply_updates(double seconds) {
  const Pending p = std::exchange(pending_, {});
  const int old_selected = selected_;
  if (!source_ || source_->number_of_rows(*this) != int(p.origin.size())) {
    // The data source disagrees with the changes: show what it has.
    reload_data();
    return;
  }
  std::map<int, View*> old_live = std::exchange(live_, {});
  QPointer<TableView> self(this);
  suspended_ = true;
  for (const auto& [old_row, animation] : p.removed) {
    auto it = old_live.find(old_row);
    if (it == old_live.end()) continue;
    View* v = it->second;
    old_live.erase(it);
    // Entered before the animation starts, because the completion recycles only a view still in
    // leaving_; by then the view may already serve another row. The QPointers cover a table or
    // view destroyed in the meantime.
    leaving_.insert(v);
    QPointer<View> gone(v);
    animator_->remove(v, v->frame(), animation, seconds, [self, gone] {
      if (self && gone && self->leaving_.contains(gone.data())) self->recycle(gone.data());
    });
  }
  count_ = int(p.origin.size());
  fit_height();
  suspended_ = false;

  // live_ is refilled row by row below; a tile() in between would fetch rows whose views still
  // wait in old_live.
  tiling_ = true;
  const auto [first, last] = rows_in_view();
  for (int row = first; row <= last; ++row) {
    const int old = p.origin[std::size_t(row)];
    const Rect to = frame_of_row(row);
    if (old < 0) {
      if (View* v = fetch(row)) {
        live_[row] = v;
        animator_->insert(v, to, p.options[std::size_t(row)], seconds);
      }
      continue;
    }
    auto it = old_live.find(old);
    if (it != old_live.end()) {
      View* v = it->second;
      old_live.erase(it);
      live_[row] = v;
      // Starts from the view's present frame, not its old row's, so a row still sliding from an
      // earlier batch goes on without a jump.
      if (v->frame() != to) animator_->move(v, v->frame(), to, seconds);
      continue;
    }
    // A kept row coming into view slides in from where it was.
    if (View* v = fetch(row)) {
      live_[row] = v;
      if (old != row) animator_->move(v, frame_of_row(old), to, seconds);
    }
  }
  tiling_ = false;
  for (auto& [row, v] : old_live) recycle(v);

  if (old_selected >= 0) {
    // The selection follows its row: with 3 selected and row 1 of four removed, origin is 0 2 3
    // and the selection becomes 2. The new number is reported even though the row is the same; a
    // removed row gives -1.
    const auto it = std::find(p.origin.begin(), p.origin.end(), old_selected);
    selected_ = it == p.origin.end() ? -1 : int(it - p.origin.begin());
    if (selected_ != old_selected) source_->selection_did_change(*this);
  }
}

void TableView::select_row(int row) {
  if (row == selected_) return;
  selected_ = row;
  if (source_) source_->selection_did_change(*this);
}

int TableView::row_at(Point p) const {
  const double pitch = row_height_ + spacing_;
  // Tested before the cast, which truncates towards zero: y = -5 would otherwise land on row 0.
  if (p.y < 0 || pitch <= 0) return -1;
  const int row = int(p.y / pitch);
  return row < count_ ? row : -1;
}

void TableView::scroll_row_to_visible(int row) {
  if (row < 0 || row >= count_) return;
  auto* scroll = enclosing<ScrollView>();
  if (!scroll || !scroll->document_view()) return;
  // The table may lie deeper inside the document, while the scroll view expects the document's
  // coordinates.
  scroll->scroll_rect_to_visible(convert_to(rect_of_row(row), scroll->document_view()));
}

void TableView::focusInEvent(QFocusEvent* event) {
  View::focusInEvent(event);
  // Also runs when the window becomes active again, so it can come twice with no resignation
  // between.
  did_become_first_responder();
}

void TableView::focusOutEvent(QFocusEvent* event) {
  View::focusOutEvent(event);
  // The window going to the back, or a menu opening over it, leaves the
  // table its window's first responder: only a move of the focus within the
  // window is a resignation.
  const Qt::FocusReason reason = event->reason();
  if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
  did_resign_first_responder();
}

void TableView::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  const int row = row_at(point_from_qt(event->position()));
  // A press below the last row gives -1 and leaves the selection as it was.
  if (row >= 0) select_row(row);
  event->accept();
}

}  // namespace app::platform
