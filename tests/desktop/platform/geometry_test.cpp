/*
 * Checks the frame arithmetic of the view layer: autoresizing, the projection to Qt's coordinates,
 * and the overflow layer that holds decorations beyond a view's edges. Frames measure y upwards
 * from the parent's bottom left, while Qt measures down from the top, unless the parent is
 * flipped. One layout table serves both the pure autoresize function and a live view tree, so the
 * two cannot drift apart unnoticed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/platform/geometry.hpp"
#include "app/platform/view.hpp"
#include "test_app.hpp"

namespace {

using app::platform::Rect;
using app::platform::View;
namespace mask = app::platform::mask;

struct Placed {
  const char* name;
  Rect at_1180;
  unsigned mask;
  Rect at_860;
};

// The chat area and the centred panels, with the frames the autoresizing
// rules give them at the launch size and at 860 x 600 (smaller than the
// window goes, which is the sterner test of the rules).
const std::vector<Placed> kLayout = {
    {"tab bar", {0, 737, 1180, 43}, mask::top_strip, {0, 557, 860, 43}},
    {"chat panel", {22, 86, 814, 632}, mask::fill, {22, 86, 494, 452}},
    {"chat scroll view", {26, 90, 806, 624}, mask::fill, {26, 90, 486, 444}},
    {"roster panel", {858, 86, 300, 632}, mask::right_column, {538, 86, 300, 452}},
    {"roster scroll view", {864, 92, 288, 578}, mask::right_column, {544, 92, 288, 398}},
    {"roster heading", {872, 684, 180, 20}, mask::top_right, {552, 504, 180, 20}},
    {"composer frame", {22, 22, 1072, 42}, mask::width, {22, 22, 752, 42}},
    {"friends button", {1102, 22, 56, 42}, mask::min_x, {782, 22, 56, 42}},
    {"badge box", {1143, 60.5, 19, 18}, mask::min_x, {823, 60.5, 19, 18}},
    {"join modal", {270, 100, 640, 580}, mask::centred, {110, 10, 640, 580}},
    {"connection modal", {320, 265, 540, 250}, mask::centred, {160, 175, 540, 250}},
    {"disconnect warning modal", {280, 235, 620, 310}, mask::centred, {120, 145, 620, 310}},
};

// The parent loses 320 in width and 180 in height. A centred view moves by half of each, so the
// join modal goes from (270, 100) to (110, 10); a filling one keeps its origin and shrinks, so the
// chat panel's 814 x 632 becomes 494 x 452.
TEST(Autoresize, PureRuleMatchesTheWindowAtItsMinimumSize) {
  for (const Placed& p : kLayout) {
    EXPECT_EQ(app::platform::autoresize(p.at_1180, p.mask, {1180, 780}, {860, 600}), p.at_860) << p.name;
  }
}

TEST(Autoresize, ViewTreeFollowsTheContentViewBothWays) {
  desktop_test::app();
  View content({0, 0, 1180, 780});
  std::vector<View*> views;
  for (const Placed& p : kLayout) {
    auto* v = new View(p.at_1180);
    v->set_autoresizing_mask(p.mask);
    content.add_subview(v);
    views.push_back(v);
  }
  // Qt holds back resize events for a widget that is not shown, so without this the subviews would
  // not follow the resizes below.
  content.show();
  content.resize(860, 600);
  for (size_t i = 0; i < kLayout.size(); ++i) EXPECT_EQ(views[i]->frame(), kLayout[i].at_860) << kLayout[i].name;
  content.resize(1180, 780);
  // The way back must land exactly on the first frames. The badge box at y = 60.5 shows that
  // frames keep fractions, which Qt's whole-pixel geometry cannot hold.
  for (size_t i = 0; i < kLayout.size(); ++i) EXPECT_EQ(views[i]->frame(), kLayout[i].at_1180) << kLayout[i].name;
}

TEST(Projection, BottomLeftFramesBecomeQtGeometry) {
  desktop_test::app();
  View content({0, 0, 860, 600});
  auto* heading = new View({552, 504, 180, 20});
  content.add_subview(heading);
  // The top edge in Qt's terms is 600 - 504 - 20 = 76.
  EXPECT_EQ(heading->geometry(), QRect(552, 76, 180, 20));
  // A flipped parent measures from its top.
  struct Flipped : View {
    using View::View;
    bool flipped() const override { return true; }
  };
  auto* doc = new Flipped(Rect{0, 0, 300, 400});
  content.add_subview(doc);
  auto* row = new View({0, 53, 300, 52});
  doc->add_subview(row);
  // In the flipped parent y = 53 passes through unchanged; measured from the bottom it would have
  // become 400 - 53 - 52 = 295.
  EXPECT_EQ(row->geometry(), QRect(0, 53, 300, 52));
  // Conversions go through both coordinate systems exactly.
  // The row's top is 253 from the content's top, the heading's 76: 177
  // apart, so in the heading's bottom-left system y = 20 - 177 - 52.
  EXPECT_EQ(row->convert_to(row->bounds(), heading), (Rect{-552, -209, 300, 52}));
}

TEST(Overflow, DecorationLayerFollowsItsViewUnderneath) {
  desktop_test::app();
  View content({0, 0, 1180, 780});
  auto* modal = new View({320, 265, 540, 250});
  modal->set_autoresizing_mask(mask::centred);
  content.add_subview(modal);
  View* layer = modal->overflow(168);
  auto* glow = new View({-168, 0, 168, 250});
  modal->add_overflow_subview(glow);
  // The layer is the modal's frame grown by 168 on every side: 320 - 168 = 152, 265 - 168 = 97,
  // 540 + 336 = 876 and 250 + 336 = 586. The glow, given in the modal's coordinates, is shifted by
  // the same 168 inside it.
  EXPECT_EQ(layer->frame(), (Rect{152, 97, 876, 586}));
  EXPECT_EQ(glow->frame(), (Rect{0, 168, 168, 250}));
  const auto order = content.subviews();
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], layer);  // drawn below the modal
  // The layer is the modal's sibling and not its child, so it does not inherit alpha or hiding and
  // has to be given both.
  modal->set_alpha(0.5);
  modal->set_hidden(true);
  EXPECT_EQ(layer->alpha(), 0.5);
  EXPECT_TRUE(layer->hidden());
  content.show();
  content.resize(860, 600);
  EXPECT_EQ(modal->frame(), (Rect{160, 175, 540, 250}));
  // The layer keeps its margin after the modal has moved, even while both are hidden: 160 - 168 =
  // -8 and 175 - 168 = 7.
  EXPECT_EQ(layer->frame(), (Rect{-8, 7, 876, 586}));
}

}  // namespace
