#pragma once

#include <functional>
#include <vector>

#include "app/platform/view.hpp"

namespace app::platform {

class TableView;

// Where a table gets its rows; one view per row, built on each reload.
class TableDataSource {
 public:
  virtual ~TableDataSource() = default;
  virtual int number_of_rows(TableView& table) = 0;
  virtual View* view_for_row(TableView& table, int row) = 0;
  virtual void selection_did_change(TableView& table) = 0;
};

// A view-per-row table, flipped, rows stacked from the top.
class TableView : public View {
 public:
  explicit TableView(Rect frame = {});

  bool flipped() const override { return true; }
  void set_data_source(TableDataSource* source) { source_ = source; }
  void set_row_height(double h) { row_height_ = h; }
  double row_height() const { return row_height_; }
  void set_intercell_spacing(double s) { spacing_ = s; }
  double intercell_spacing() const { return spacing_; }
  void reload_data();
  int number_of_rows() const { return int(rows_.size()); }
  View* row_view(int row) const;
  int selected_row() const { return selected_; }
  // -1 clears the selection.
  void select_row(int row);
  // The row at a point in the table's coordinates, or -1.
  int row_at(Point p) const;

 protected:
  // First-responder changes that actually happened.
  virtual void did_become_first_responder() {}
  virtual void did_resign_first_responder() {}

  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  TableDataSource* source_ = nullptr;
  double row_height_ = 17;
  double spacing_ = 0;
  double min_height_ = 0;
  int selected_ = -1;
  std::vector<View*> rows_;
};

}  // namespace app::platform
