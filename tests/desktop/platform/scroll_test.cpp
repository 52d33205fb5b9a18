// The scroll view's document is an ordinary subview: autoresizing,
// conversions and tree walks go through the clip view; labels show their
// tooltips without taking clicks.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include "app/desktop/controls/builders.hpp"
#include "app/platform/button.hpp"
#include "app/platform/label.hpp"
#include "app/platform/scroll_view.hpp"
#include "app/platform/table_view.hpp"
#include "app/platform/text_view.hpp"
#include "test_app.hpp"

namespace {

using app::platform::Point;
using app::platform::Rect;
using app::platform::View;
namespace mask = app::platform::mask;

// Rows of plain views, each with a button, as the roster and the lists
// build them.
struct Rows : app::platform::TableDataSource {
  int count = 0;
  int built = 0;
  int number_of_rows(app::platform::TableView&) override { return count; }
  // Builds a new view on each call instead of asking the table for a used one. The button is the
  // row's first subview, which the tree walk test relies on to find it.
  View* view_for_row(app::platform::TableView& table, int row) override {
    ++built;
    auto* v = new View({0, 0, table.frame().width, table.row_height()});
    v->set_tag(row);
    auto* b = new app::platform::Button(QString::number(row), {4, 4, 40, 40});
    v->add_subview(b);
    return v;
  }
  void selection_did_change(app::platform::TableView&) override {}
};

// Gives n paragraphs, each closed by its own break. The text must be long enough to wrap at 486
// points, or the height check after the resize has nothing to measure.
app::platform::AttributedString long_lines(int n) {
  app::platform::AttributedString s;
  const app::platform::Color text{0.84, 0.88, 0.94, 1};
  for (int i = 0; i < n; ++i) {
    s.append({QStringLiteral("[9:05 AM]  Alice: a line long enough to wrap once the transcript gets narrower than "
                             "it is at the window's launch size, number %1")
                  .arg(i),
              QFont(),
              text,
              {},
              false});
    s.append(app::platform::TextRun::paragraph_break(QFont(), text, {}));
  }
  return s;
}

TEST(ScrollView, TranscriptFollowsTheWindowFrom1180To860) {
  desktop_test::app();
  View content({0, 0, 1180, 780});
  // In the 1180 x 780 window this leaves 348 points on the right (1180 - 26 - 806) and 66 above
  // (780 - 90 - 624).
  auto* scroll = new app::platform::ScrollView({26, 90, 806, 624});
  scroll->set_autoresizing_mask(mask::fill);
  auto* transcript = new app::platform::TextView({0, 0, 806, 624});
  transcript->set_autoresizing_mask(mask::width);
  transcript->set_attributed_text(long_lines(40));
  scroll->set_document_view(transcript);
  content.add_subview(scroll);
  content.show();

  ASSERT_EQ(transcript->superview(), scroll->content_view());
  ASSERT_EQ(scroll->content_view()->superview(), scroll);
  const double tall = transcript->frame().height;
  content.resize(860, 600);
  // The margins hold and the size gives way: 860 - 26 - 348 = 486 wide and 600 - 90 - 66 = 444
  // high.
  EXPECT_EQ(scroll->frame(), (Rect{26, 90, 486, 444}));
  EXPECT_EQ(transcript->frame().width, 486);
  EXPECT_EQ(transcript->width(), 486);
  EXPECT_GT(transcript->frame().height, tall) << "lines wrap at the new width";
  // At the bottom, pinned to the end: the last line is on screen.
  scroll->scroll_to({0, 1e9});
  // The offset asked for lies far past the end, so the view must stop where its lower edge meets
  // the document's.
  const Rect v = scroll->visible_rect();
  EXPECT_EQ(v.max_y(), transcript->frame().height);
  EXPECT_TRUE(scroll->scroller()->isVisible());
  content.resize(1180, 780);
  EXPECT_EQ(transcript->frame().width, 806);
  // Back at the old width the lines wrap as before, so the height must return exactly, with
  // nothing left over from the narrow layout.
  EXPECT_EQ(transcript->frame().height, tall);
}

TEST(ScrollView, ConvertToGoesRightAcrossAScrolledTable) {
  desktop_test::app();
  View content({0, 0, 1180, 780});
  // The right edge is at 864 + 288 = 1152, 28 points short of the window's, and the top edge at 92
  // + 578 = 670.
  auto* scroll = new app::platform::ScrollView({864, 92, 288, 578});
  scroll->set_autoresizing_mask(mask::right_column);
  auto* table = new app::platform::TableView({0, 0, 288, 578});
  table->set_autoresizing_mask(mask::width);
  table->set_row_height(52);
  // Rows now start 52 + 1 = 53 points apart, so row 2 begins at 106 and ends at 158.
  table->set_intercell_spacing(1);
  Rows rows;
  rows.count = 100;
  table->set_data_source(&rows);
  table->reload_data();
  scroll->set_document_view(table);
  content.add_subview(scroll);
  content.show();

  scroll->scroll_to({0, 100});
  View* row = table->row_view(2);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->frame(), (Rect{0, 106, 288, 52}));
  // The row's top is 6 below the clip's top edge, which is at 92 + 578.
  const Rect in_window = row->convert_to(row->bounds(), nullptr);
  // Rows count down from the table's top while the window counts up from its bottom, so the
  // conversion flips y: 670 - 6 - 52 = 612.
  EXPECT_EQ(in_window, (Rect{864, 612, 288, 52}));
  EXPECT_EQ(row->mapTo(&content, QPoint(0, 0)), QPoint(864, 780 - 612 - 52)) << "the widgets agree with the model";
  EXPECT_EQ(row->convert_from(in_window, nullptr), row->bounds());
  // The reverse way: x is 870 - 864 = 6, and y is the 100 scrolled past plus the 670 - 612 = 58
  // below the clip's top, 158 in all.
  EXPECT_EQ(table->convert_point_from({870, 612}, nullptr), (Point{6, 158}));
  // 158 is the very bottom edge of row 2. It still counts as that row, since the gap runs on to
  // 159, where row 3 starts.
  EXPECT_EQ(table->row_at(table->convert_point_from({870, 612}, nullptr)), 2);
  EXPECT_EQ(table->visible_rect(), (Rect{0, 100, 288, 578}));

  // The window's width change reaches the rows through the clip view.
  content.resize(1000, 780);
  // The column keeps its width and its 28-point right margin, so x becomes 1000 - 28 - 288 = 684.
  EXPECT_EQ(scroll->frame(), (Rect{684, 92, 288, 578}));
  EXPECT_EQ(row->convert_to(row->bounds(), nullptr), (Rect{684, 612, 288, 52}));
}

TEST(ScrollView, TreeWalksSeeTheDocument) {
  desktop_test::app();
  View content({0, 0, 400, 300});
  auto* scroll = new app::platform::ScrollView({0, 0, 400, 300});
  auto* table = new app::platform::TableView({0, 0, 400, 300});
  table->set_row_height(52);
  Rows rows;
  rows.count = 3;
  table->set_data_source(&rows);
  table->reload_data();
  scroll->set_document_view(table);
  content.add_subview(scroll);
  // The cast gives null if the row's first subview is not a button, and the check below then ends
  // the test before the pointer is used.
  auto* button = dynamic_cast<app::platform::Button*>(table->row_view(1)->subviews().front());
  ASSERT_NE(button, nullptr);
  button->set_highlighted(true);
  button->set_shadow(app::platform::Shadow{{0, 0, 1, 1}, 8, {0, 0}});
  // The walk starts at the window's content, so it reaches the button only by passing through the
  // scroll view, its clip view, the table and the row.
  app::desktop::reset_button_highlights(&content, nullptr);
  EXPECT_FALSE(button->highlighted());
  EXPECT_FALSE(button->shadow().has_value());
  EXPECT_TRUE(button->is_descendant_of(scroll));
}

TEST(Label, TooltipShowsWhileTheClickReachesTheButtonBeneath) {
  desktop_test::app();
  View window({0, 0, 400, 120});
  auto* row = new View({10, 40, 300, 52});
  window.add_subview(row);
  int clicks = 0;
  auto* button = new app::platform::Button({}, {0, 0, 300, 52});
  button->set_on_action([&](app::platform::Button&) { ++clicks; });
  row->add_subview(button);
  auto* name = new app::platform::Label("Alice", {62, 26, 200, 16});
  name->set_tool_tip("Alice#1234");
  // Added after the button, so the label lies on top of it and would take the click if it accepted
  // the mouse.
  row->add_subview(name);
  window.show();
  window.activateWindow();
  // Qt offers tooltips only in the active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  const QPoint on_name = name->mapTo(&window, name->rect().center());
  // Sent to the window rather than to a widget, so that Qt itself picks what lies under the
  // pointer. A click sent straight to the button would pass whatever the label did.
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, on_name);
  EXPECT_EQ(clicks, 1) << "the label lets the click through to the row's button";

  // A press stops Qt's tooltip timer; the pointer moves on over the name.
  QTest::mouseMove(window.windowHandle(), on_name + QPoint(3, 0));
  // The tip comes from a timer, so the event loop has to run before it can show.
  EXPECT_TRUE(desktop_test::spin_until([] { return QToolTip::isVisible(); }, 1000));
  EXPECT_EQ(QToolTip::text(), "Alice#1234");

  // Off the label, on the bare button: the tip goes.
  QTest::mouseMove(window.windowHandle(), button->mapTo(&window, QPoint(20, 40)));
  // The pointer is now at x 20 in the row, left of the label, which starts at 62.
  EXPECT_TRUE(desktop_test::spin_until([] { return !QToolTip::isVisible(); }, 1000));
}

TEST(Label, HeightForWidthWrapsAtWords) {
  desktop_test::app();
  app::platform::Label label("one two three four five six seven eight nine ten", {0, 0, 1000, 20});
  label.set_label_font(QFont());
  const double one_line = label.height_for_width(1000);
  const double narrow = label.height_for_width(60);
  EXPECT_GT(one_line, 0);
  // The width passed in decides the wrapping, not the label's own frame, which stays 1000 wide
  // throughout.
  EXPECT_GE(narrow, 3 * one_line) << "a narrow label takes several lines";
  // Asking again after the narrow width shows that the earlier call left nothing behind that
  // changes the answer.
  EXPECT_EQ(label.height_for_width(1000), one_line);
  label.set_text("");
  // An empty label may take no height or that of one line; both pass.
  EXPECT_LE(label.height_for_width(1000), one_line);
}

}  // namespace
