// The table keeps views only for the rows in view, recycles them as it
// scrolls, and moves them through row updates.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "app/platform/label.hpp"
#include "app/platform/scroll_view.hpp"
#include "app/platform/table_view.hpp"
#include "test_app.hpp"

namespace {

using app::platform::Rect;
using app::platform::TableView;
using app::platform::View;
namespace row_animation = app::platform::row_animation;

// Members by id; each row view shows its member's id in its tag and label,
// reusing views through make_view as the roster does.
struct Members : app::platform::TableDataSource {
  std::vector<int> ids;
  int created = 0;
  int selection_changes = 0;
  int number_of_rows(TableView&) override { return int(ids.size()); }
  View* view_for_row(TableView& table, int row) override {
    View* v = table.make_view("member");
    if (!v) {
      ++created;
      v = new View({0, 0, table.frame().width, table.row_height()});
      v->set_identifier("member");
      v->add_subview(new app::platform::Label({}, {62, 26, 200, 16}));
    }
    v->set_tag(ids[std::size_t(row)]);
    static_cast<app::platform::Label*>(v->subviews().front())->set_text(QString::number(v->tag()));
    return v;
  }
  void selection_did_change(TableView&) override { ++selection_changes; }
};

// The roster's geometry: rows of 52 with a 1-point gap in a 578-high view.
struct Roster {
  QApplication& application = desktop_test::app();
  View content{{0, 0, 1180, 780}};
  app::platform::ScrollView* scroll = new app::platform::ScrollView({864, 92, 288, 578});
  TableView* table = new TableView({0, 0, 288, 578});
  Members members;

  explicit Roster(int count) {
    scroll->set_autoresizing_mask(app::platform::mask::right_column);
    members.ids.resize(std::size_t(count));
    std::iota(members.ids.begin(), members.ids.end(), 0);
    table->set_autoresizing_mask(app::platform::mask::width);
    table->set_row_height(52);
    table->set_intercell_spacing(1);
    table->set_data_source(&members);
    scroll->set_document_view(table);
    content.add_subview(scroll);
    table->reload_data();
    content.show();
  }
  // Every row view in view shows the member of its row.
  void expect_rows_match() {
    for (int row = 0; row < table->number_of_rows(); ++row)
      if (View* v = table->row_view(row)) {
        EXPECT_EQ(v->tag(), members.ids[std::size_t(row)]) << "row " << row;
        EXPECT_EQ(v->frame(), (Rect{0, row * 53.0, 288, 52})) << "row " << row;
        EXPECT_FALSE(v->hidden()) << "row " << row;
      }
  }
  // Views in the table, leaving out the recycled ones waiting above its first row.
  int shown_views() {
    int n = 0;
    for (View* v : table->subviews()) n += !v->hidden() && v->frame().y >= 0;
    return n;
  }
};

TEST(Table, TenThousandRowsCostTheirVisibleRows) {
  Roster r(10'000);
  EXPECT_EQ(r.table->number_of_rows(), 10'000);
  EXPECT_EQ(r.table->frame().height, 10'000 * 53.0);
  EXPECT_EQ(r.members.created, 11) << "578 points show rows 0 to 10";
  EXPECT_NE(r.table->row_view(10), nullptr);
  EXPECT_EQ(r.table->row_view(11), nullptr);

  // A page down: the rows that left hand their views to the rows that came.
  r.scroll->scroll_to({0, 578});
  EXPECT_EQ(r.table->row_view(0), nullptr);
  EXPECT_NE(r.table->row_view(12), nullptr);
  EXPECT_LE(r.members.created, 13);
  EXPECT_LE(int(r.table->subviews().size()), 13);
  r.expect_rows_match();

  r.table->scroll_row_to_visible(5000);
  const Rect row = r.table->rect_of_row(5000);
  const Rect vis = r.scroll->visible_rect();
  EXPECT_GE(row.y, vis.y);
  EXPECT_LE(row.max_y(), vis.max_y());
  EXPECT_EQ(vis.max_y(), row.max_y()) << "scrolled down just far enough";
  ASSERT_NE(r.table->row_view(5000), nullptr);
  EXPECT_EQ(r.table->row_view(5000)->tag(), 5000);
  EXPECT_LE(r.members.created, 13);
  r.expect_rows_match();

  r.members.ids.resize(3);
  r.table->reload_data();
  EXPECT_EQ(r.table->frame().height, 578) << "a short table still fills the view";
  EXPECT_EQ(r.scroll->visible_rect().y, 0);
  EXPECT_EQ(r.shown_views(), 3);
  r.expect_rows_match();
}

TEST(Table, ClipResizeTilesMoreRows) {
  Roster r(100);
  r.content.resize(1180, 1000);
  EXPECT_EQ(r.scroll->frame().height, 798);
  EXPECT_NE(r.table->row_view(15), nullptr);
  r.expect_rows_match();
}

// Records the update's row moves and lets the default animator run them.
struct Recorder : app::platform::RowAnimator {
  std::vector<std::pair<int, unsigned>> removed, inserted;
  int moved = 0;
  void remove(View* row, Rect from, unsigned options, double seconds, app::platform::Completion done) override {
    removed.push_back({row->tag(), options});
    RowAnimator::remove(row, from, options, seconds, std::move(done));
    if (options == (row_animation::slide_left | row_animation::fade)) {
      // Instant animations: the row has slid out to the left and faded.
      EXPECT_EQ(row->frame().x, -from.width);
      EXPECT_EQ(row->alpha(), 0);
    }
  }
  void insert(View* row, Rect to, unsigned options, double seconds) override {
    inserted.push_back({row->tag(), options});
    RowAnimator::insert(row, to, options, seconds);
  }
  void move(View* row, Rect from, Rect to, double seconds) override {
    ++moved;
    RowAnimator::move(row, from, to, seconds);
  }
};

TEST(Table, UpdatesMoveKeptViewsAndFollowTheSelection) {
  Roster r(6);
  Recorder recorder;
  r.table->set_row_animator(&recorder);
  r.table->select_row(3);
  ASSERT_EQ(r.members.selection_changes, 1);
  View* kept = r.table->row_view(3);

  // Members 1 and 4 leave, 10 arrives first: before 0..5, after 10 0 2 3 5.
  r.members.ids = {10, 0, 2, 3, 5};
  r.table->begin_updates();
  r.table->remove_rows({1, 4}, row_animation::slide_left | row_animation::fade);
  r.table->insert_rows({0}, row_animation::slide_down | row_animation::gap | row_animation::fade);
  r.table->end_updates();
  desktop_test::settle();

  EXPECT_EQ(recorder.removed, (std::vector<std::pair<int, unsigned>>{{1, 0x31}, {4, 0x31}}));
  EXPECT_EQ(recorder.inserted, (std::vector<std::pair<int, unsigned>>{{10, 0x23}}));
  EXPECT_EQ(recorder.moved, 2) << "0 and 5 change places, 2 and 3 stay";
  EXPECT_EQ(r.table->number_of_rows(), 5);
  EXPECT_EQ(r.table->row_view(3), kept) << "member 3 keeps its view";
  EXPECT_EQ(r.table->selected_row(), 3);
  EXPECT_EQ(r.shown_views(), 5) << "the removed rows' views went back to the pool";
  r.expect_rows_match();

  // The selected member leaves: nothing stays selected.
  r.members.ids = {10, 0, 2, 5};
  r.table->remove_rows({3});
  desktop_test::settle();
  EXPECT_EQ(r.table->selected_row(), -1);
  EXPECT_EQ(r.members.selection_changes, 2);
  r.expect_rows_match();

  // Changes the data source does not agree with end in a reload.
  r.members.ids = {1, 2};
  r.table->insert_rows({0});
  EXPECT_EQ(r.table->number_of_rows(), 2);
  r.expect_rows_match();
}

TEST(Table, ReloadRowsRebuildsOnlyThoseInView) {
  Roster r(50);
  r.members.ids[2] = 200;
  r.members.ids[40] = 400;
  View* before = r.table->row_view(2);
  r.table->reload_rows({2, 40});
  EXPECT_EQ(r.table->row_view(2)->tag(), 200);
  EXPECT_EQ(r.table->row_view(2), before) << "the same view configured again";
  EXPECT_EQ(r.table->row_view(40), nullptr);
  r.expect_rows_match();
}

}  // namespace
