#pragma once

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "app/platform/animation.hpp"
#include "app/platform/view.hpp"

namespace app::platform {

class TableView;

// Where a table gets its rows. The table asks only for the rows in view
// and hands views that scrolled away back through `TableView::make_view`.
class TableDataSource {
 public:
  virtual ~TableDataSource() = default;
  virtual int number_of_rows(TableView& table) = 0;
  // The view for `row`: one from `table.make_view(identifier)`, configured
  // again, or a new one (give it an identifier to have it recycled). The
  // table owns it from then on.
  virtual View* view_for_row(TableView& table, int row) = 0;
  virtual void selection_did_change(TableView& table) = 0;
};

// How rows come and go, combined with |.
namespace row_animation {
inline constexpr unsigned none = 0x0;
inline constexpr unsigned fade = 0x1;
// Inserted rows open a gap: the rows after them move aside.
inline constexpr unsigned gap = 0x2;
inline constexpr unsigned slide_up = 0x10;
inline constexpr unsigned slide_down = 0x20;
inline constexpr unsigned slide_left = 0x30;
inline constexpr unsigned slide_right = 0x40;
}  // namespace row_animation

// Moves the row views of an update. The default slides and fades as the
// options say; a window may drive its own. Frames are in the table's
// coordinates.
class RowAnimator {
 public:
  virtual ~RowAnimator() = default;
  // A removed row still showing at `from`; `done` lets the table recycle it.
  virtual void remove(View* row, Rect from, unsigned options, double seconds, Completion done);
  // A new row whose place is `to`.
  virtual void insert(View* row, Rect to, unsigned options, double seconds);
  // A kept row going from `from` to its new place `to`.
  virtual void move(View* row, Rect from, Rect to, double seconds);
};

// A flipped table of rows stacked from the top. Only the rows in view have
// views; rows that scroll away are recycled, so a table of any length costs
// what its visible rows cost. Main thread only.
class TableView : public View {
 public:
  explicit TableView(Rect frame = {});
  ~TableView() override;

  bool flipped() const override { return true; }
  void set_data_source(TableDataSource* source) { source_ = source; }
  void set_row_height(double h);
  double row_height() const { return row_height_; }
  void set_intercell_spacing(double s);
  double intercell_spacing() const { return spacing_; }
  // Asks the data source again for the number of rows and the rows in view.
  void reload_data();
  int number_of_rows() const { return count_; }
  // The view showing `row`, or none when the row is not in view.
  View* row_view(int row) const;
  // A recycled view of that identifier, or none. Recycled views stay in
  // the table, out of sight, rather than hidden.
  View* make_view(const QString& identifier);
  // Makes sure `count` recycled views of that identifier wait in the pool,
  // making the missing ones with `make`: rows that a later update brings
  // into view then take views that are in the window already.
  void keep_spare_views(const QString& identifier, int count, const std::function<View*()>& make);
  int selected_row() const { return selected_; }
  // -1 clears the selection.
  void select_row(int row);
  // The row at a point in the table's coordinates, or -1.
  int row_at(Point p) const;
  // The row's rectangle with the spacing below it.
  Rect rect_of_row(int row) const;
  // Scrolls the enclosing scroll view as little as brings the row in view.
  void scroll_row_to_visible(int row);

  // Row changes after the data source changed. Between begin and end the
  // calls apply in order, each to the rows as the calls before it left
  // them; removed rows are counted before their removal, inserted ones
  // after their insertion. end_updates moves the views over `seconds`.
  // A call outside begin and end is a change of its own.
  void begin_updates();
  void end_updates(double seconds = 0.24);
  void insert_rows(const std::vector<int>& rows, unsigned animation = row_animation::none);
  void remove_rows(const std::vector<int>& rows, unsigned animation = row_animation::none);
  // Asks the data source again for these rows' views, where they are in view.
  void reload_rows(const std::vector<int>& rows);
  // The rows that have a view now, ascending.
  std::vector<int> rows_with_views() const;
  void set_row_animator(RowAnimator* animator) { animator_ = animator ? animator : &default_animator_; }

  void visible_rect_did_change() override;

 protected:
  // First-responder changes that actually happened within the window (not
  // the window's own activation, which keeps its first responder).
  virtual void did_become_first_responder() {}
  virtual void did_resign_first_responder() {}

  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void frame_did_change() override;

 private:
  // The rows as the update calls so far left them.
  struct Pending {
    // Per row: the row it was before the update, or -1 when inserted.
    std::vector<int> origin;
    // Per row: the animation it was inserted with.
    std::vector<unsigned> options;
    // Removed rows, as they were before the update, with their animation.
    std::map<int, unsigned> removed;
  };

  Rect frame_of_row(int row) const;
  double min_height() const;
  void fit_height();
  // The first and last rows with a part in view; last < first for none.
  std::pair<int, int> rows_in_view() const;
  // Creates the views of the rows in view and recycles the others.
  void tile();
  View* fetch(int row);
  // Ends the view's row animations and restores its alpha.
  void settle(View* v);
  void recycle(View* v);
  // Moves a recycled view above the first row, where nothing shows it.
  void park(View* v);
  static constexpr double kParkedY = -100000;
  void apply_updates(double seconds);

  TableDataSource* source_ = nullptr;
  double row_height_ = 17;
  double spacing_ = 0;
  double min_height_ = 0;
  int count_ = 0;
  int selected_ = -1;
  std::map<int, View*> live_;
  std::vector<View*> pool_;
  // Views still animating out; recycled when their animation ends.
  std::set<View*> leaving_;
  std::set<View*> pooled_;
  int update_depth_ = 0;
  Pending pending_;
  bool tiling_ = false;
  bool suspended_ = false;
  RowAnimator default_animator_;
  RowAnimator* animator_ = &default_animator_;
};

}  // namespace app::platform
