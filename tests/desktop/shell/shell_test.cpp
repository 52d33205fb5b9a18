/*
 * Checks the window around the chat: the pump's timer, the Shutdown sent on closing, the shield
 * under an open panel, hover on rows and buttons, and the help bubble of the settings. Hover is
 * sent straight to a control with enter() and leave(), while the shield test looks up the widget
 * under a point and clicks that. Layout and hit tests need settle() after a panel or bubble
 * appears, so the order is to present, settle and then check.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/controls/tooltip_background.hpp"
#include "app/desktop/settings/help_bubble.hpp"
#include "launched.hpp"

namespace {

using namespace app::desktop;
using app::platform::Rect;
using desktop_test::enter;
using desktop_test::leave;
using desktop_test::settle;
using desktop_test::Window;

TEST(Shell, LaunchStartsThePumpAndClosingShutsDown) {
  desktop_test::Launched w;
  auto& s = w.state();
  ASSERT_TRUE(s.poll_timer);
  EXPECT_EQ(s.poll_timer->interval(), 50);
  // The timer drives the pump on its own.
  ASSERT_TRUE(w.network.events.send(app::connection::ClientEvent::Stage{app::connection::ConnectionStage::Connecting}));
  // No tick() is called up to here, so only the running timer can bring the queued stage into the
  // model.
  EXPECT_TRUE(
      desktop_test::spin_until([&] { return s.model.stage() == app::connection::ConnectionStage::Connecting; }));

  // The pump takes the media flag on every tick.
  media::store_media_entry(*s.media.cache, *s.media.flag, "http://x/y.png", media::Failed{});
  w.delegate->pump().tick();
  EXPECT_FALSE(media::take_media_flag(*s.media.flag));

  s.window->close();
  // try_recv() does not wait, so close() must have queued the command by the time it returns.
  auto shutdown = w.network.commands.try_recv();
  ASSERT_TRUE(shutdown);
  EXPECT_TRUE(shutdown->as<app::connection::ClientCommand::Shutdown>());
  EXPECT_FALSE(w.network.commands.try_recv()) << "one command per close";
  w.delegate->application_will_terminate();
  EXPECT_EQ(w.updates->destroys, 1) << "the updater is released at the end";
}

// The filter text is the witness: the button behind would clear it, so "keep" after both clicks
// and the key press shows that none got through. The last click, with the panel dismissed, proves
// that the button does work.
TEST(Shell, ShieldSwallowsInputForTheWindowBehind) {
  Window w;
  auto* behind = make_action_button(
      *w.delegate, "Behind", [&w](app::platform::View*) { w.delegate->roster().clear_filter(); }, {40, 700, 132, 44},
      false);
  // In the window behind every panel, as the chat area is.
  w.window->content_view()->add_subview_below(behind, w.overlay(OverlayKind::DisconnectWarning).overlay.get());
  w.delegate->model().set_roster_filter("keep");
  w.show();
  w.delegate->overlays().present(OverlayKind::Settings, false);
  settle();
  // (100, 58) in Qt coordinates is over the button behind the shield.
  QWidget* under = w.window->content_view()->childAt(QPoint(100, 58));
  // childAt() gives the topmost widget at the point, which has to be the panel's dimmer and not
  // the button.
  EXPECT_EQ(under, w.overlay(OverlayKind::Settings).dimmer.get());
  QTest::mouseClick(w.window->content_view()->childAt(QPoint(100, 58)), Qt::LeftButton);
  QTest::mouseClick(w.window->content_view()->childAt(QPoint(100, 58)), Qt::RightButton);
  QTest::keyClick(w.overlay(OverlayKind::Settings).overlay.get(), Qt::Key_Space);
  EXPECT_EQ(w.delegate->model().roster_filter(), "keep");
  w.delegate->overlays().dismiss(OverlayKind::Settings, false);
  settle();
  QTest::mouseClick(behind, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(w.delegate->model().roster_filter(), "") << "the same click reaches it once the panel is gone";
}

// The selection box doubles as the hover mark. Entering shows it, and leaving falls back to
// `selected`, so it stays up on the selected button and goes from the other one and from the row.
TEST(Shell, SelectionViewsOfRowsAndButtons) {
  Window w;
  auto* content = w.window->content_view();
  for (bool selected : {false, true}) {
    auto* button = new PointerButton("", w.delegate.get(), Trigger());
    button->set_frame({0, 100, 300, 52});
    auto* selection = app::desktop::make_fill_box({0, 0, 300, 52}, {0.1, 0.3, 0.5, 1});
    selection->set_hidden(!selected);
    button->add_subview(selection);
    button->set_selection(selection);
    button->selected = selected;
    content->add_subview(button);
    enter(button);
    EXPECT_FALSE(selection->hidden());
    leave(button);
    EXPECT_EQ(selection->hidden(), !selected) << "selected " << selected;
  }
  auto* row = new RosterRow(w.delegate.get(), {0, 0, 288, 52});
  auto* box = app::desktop::make_fill_box({0, 0, 288, 52}, {0.1, 0.3, 0.5, 1});
  box->set_hidden(true);
  row->add_subview(box);
  row->set_selection(box);
  content->add_subview(row);
  enter(row);
  EXPECT_FALSE(box->hidden());
  leave(row);
  EXPECT_TRUE(box->hidden());
  // An open panel stops hover for what lies behind it, and the row's cursor falls back to the
  // arrow.
  w.delegate->overlays().present(OverlayKind::Friends, false);
  EXPECT_FALSE(hover_allowed(row, w.delegate.get()));
  row->reset_cursor_rects();
  EXPECT_EQ(row->cursor().shape(), Qt::ArrowCursor);
}

// A window with two scenes and three controls in the settings panel. Each control carries a help
// key: 2 for the check, and 10 plus the scene's index for a background, so 11 means scene 1 and 12
// asks for a scene 2 that is not there.
struct SettingsWindow : Window {
  HoverButton* check = nullptr;
  HoverButton* tile = nullptr;
  HoverButton* bad_tile = nullptr;
  SettingsWindow() {
    auto& s = delegate->state();
    s.assets.chat_backgrounds = {{"Deep Nebula", nullptr}, {"Aiur Dusk", nullptr}};
    app::platform::View* modal = overlay(OverlayKind::Settings).modal.get();
    check = new HoverButton({40, 300, 30, 30}, delegate.get(), &delegate->settings(), 2, Trigger());
    tile = new HoverButton({700, 300, 148, 100}, delegate.get(), &delegate->settings(), 11, Trigger());
    bad_tile = new HoverButton({40, 100, 148, 100}, delegate.get(), &delegate->settings(), 12, Trigger());
    for (auto* b : {check, tile, bad_tile}) modal->add_subview(b);
  }
  app::platform::View* bubble() { return delegate->settings().help_bubble.data(); }
};

TEST(HelpBubble, ShowsReplacesAndRemoves) {
  SettingsWindow w;
  const SettingsController& settings = w.delegate->settings();
  enter(w.check);
  EXPECT_EQ(w.bubble(), nullptr) << "settings panel hidden: no bubble";
  w.delegate->overlays().present(OverlayKind::Settings, false);
  settle();
  enter(w.check);
  ASSERT_NE(w.bubble(), nullptr);
  settle();
  // The bubble is centred on its control in height: the check runs from 300 to 330 with its middle
  // at 315, and 315 - 94 / 2 = 268.
  EXPECT_EQ(w.bubble()->frame(), (Rect{542, 268, 380, 94}));
  EXPECT_EQ(settings.help_bubble_key, 2);
  app::platform::View* first = w.bubble();
  enter(w.check);
  EXPECT_EQ(w.bubble(), first) << "re-entering keeps the bubble";
  enter(w.tile);
  ASSERT_NE(w.bubble(), nullptr);
  EXPECT_NE(w.bubble(), first);
  settle();
  // The tile begins at 700, so a bubble 380 wide with a gap of 10 starts at 700 - 10 - 380 = 310.
  // Its middle, 303 + 47 = 350, is the tile's own.
  EXPECT_EQ(w.bubble()->frame(), (Rect{310, 303, 380, 94})) << "the rightmost tile shows it on its left";
  leave(w.check);
  EXPECT_NE(w.bubble(), nullptr) << "leaving another control keeps it";
  leave(w.tile);
  EXPECT_EQ(w.bubble(), nullptr);
  EXPECT_FALSE(settings.help_bubble_shown);
  enter(w.bad_tile);
  EXPECT_EQ(w.bubble(), nullptr) << "no background 2: no bubble";
  // Another overlay in front: no bubble, the arrow cursor.
  w.delegate->overlays().present(OverlayKind::Connection, false);
  // Settings is still open at this point, so it is the Connection overlay in front that holds the
  // bubble back.
  enter(w.check);
  EXPECT_EQ(w.bubble(), nullptr);
  w.check->reset_cursor_rects();
  EXPECT_EQ(w.check->cursor().shape(), Qt::ArrowCursor);
}

// The fill image accounts for the third subview. An empty Image is enough for that, as it is the
// null pointer that leaves the fill out.
TEST(HelpBubble, BackgroundWithoutFillImageHasTwoBoxes) {
  desktop_test::app();
  app::platform::View with({0, 0, 380, 94});
  make_tooltip_background(&with, std::make_shared<app::platform::Image>(), 380, 94);
  EXPECT_EQ(with.subviews().size(), 3u);
  app::platform::View without({0, 0, 380, 94});
  make_tooltip_background(&without, nullptr, 380, 94);
  ASSERT_EQ(without.subviews().size(), 2u);
  // The inner box is inset by 4 on each side: 380 - 8 = 372 and 94 - 8 = 86.
  EXPECT_EQ(without.subviews()[1]->frame(), (Rect{4, 4, 372, 86}));
}

}  // namespace
