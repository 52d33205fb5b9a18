/*
 * Drives the overlay panels of a whole test window through present and dismiss, and checks what
 * the user would see and be able to use. A closing does not finish inside dismiss: the panel stays
 * visible until the event loop has run, so the tests look once right after the call and again
 * after settle() or spin_until(). Across the panels they follow the halo, the closing state, which
 * panel is in front, and the controls behind that are switched off while a panel is open. One test
 * runs at the animations' real pace, and the last one destroys the delegate in the middle of a
 * closing.
 */
#include <gtest/gtest.h>

#include "app/desktop/model/chat_window_model.hpp"
#include "fixture.hpp"

namespace {

using namespace app::desktop;
using desktop_test::settle;
using desktop_test::spin_until;
using desktop_test::Window;

// Connected, with General joined and its roster whole: what brings the
// chat area's chrome back once the last panel closes.
void connect_with_general_channel(Window& w) {
  auto& model = w.delegate->state().model;
  model.set_stage(::app::connection::ConnectionStage::Connected);
  model.edit_tabs()->push_back(general_channel_tab("1:00 PM"));
  // This relies on the tab list having been empty before, so that front() is the tab just pushed.
  model.edit_tabs()->front().slot = 3;
  model.edit_tabs()->front().roster_complete = true;
}

TEST(Overlay, PresentShowsAtOnceAndTwiceChangesNothing) {
  Window w;
  w.delegate->overlays().present(OverlayKind::Join, false);
  auto& join = w.overlay(OverlayKind::Join);
  EXPECT_FALSE(join.overlay->hidden());
  EXPECT_TRUE(w.delegate->overlays().any_visible());
  EXPECT_EQ(w.delegate->topmost_overlay(), join.overlay.get());
  // No event has been processed yet, so the halo and the disabled controls below are the work of
  // present itself. A click handled in the next turn already finds the controls off.
  EXPECT_EQ(w.halos(OverlayKind::Join), 1);
  EXPECT_FALSE(w.delegate->chat().composer->is_enabled());
  EXPECT_FALSE(w.delegate->roster().roster->isEnabled());
  EXPECT_FALSE(w.delegate->account_menu().account_button->is_enabled());

  w.delegate->overlays().present(OverlayKind::Join, false);
  EXPECT_EQ(w.halos(OverlayKind::Join), 1) << "no second halo";
  settle();
  EXPECT_EQ(w.halos(OverlayKind::Join), 0) << "the halo leaves the tree once the panel is up";
  EXPECT_DOUBLE_EQ(join.dimmer->alpha(), 1);
  EXPECT_DOUBLE_EQ(join.modal->alpha(), 1);
}

TEST(Overlay, HaloOpensFromABarAtTheCentre) {
  Window w;
  w.delegate->overlays().present(OverlayKind::Connection, false);
  const auto& o = w.overlay(OverlayKind::Connection);
  Halo* halo = nullptr;
  for (auto* v : o.overlay->subviews())
    if (auto* h = dynamic_cast<Halo*>(v)) halo = h;
  ASSERT_NE(halo, nullptr);
  // The halo is the connection modal's frame, 540 x 250 at (320, 265), grown by 8 on every side:
  // 320 - 8 = 312, 265 - 8 = 257, 540 + 16 = 556 and 250 + 16 = 266.
  EXPECT_EQ(halo->frame(), (app::platform::Rect{312, 257, 556, 266}));
  // The scales shrink that full frame to a bar 28 wide and 2 high, from which the halo opens.
  EXPECT_DOUBLE_EQ(halo->scale_x(), 28.0 / 556);
  EXPECT_DOUBLE_EQ(halo->scale_y(), 2.0 / 266);
  // It lies directly below the modal.
  const auto order = o.overlay->subviews();
  const auto at = std::find(order.begin(), order.end(), halo);
  // The halo must not be the last subview, since the one after it is read next.
  ASSERT_NE(at + 1, order.end());
  EXPECT_EQ(*(at + 1), o.modal.get());
}

TEST(Overlay, DismissTwiceStartsOneClosing) {
  Window w;
  auto& s = w.overlay(OverlayKind::Settings);
  w.delegate->overlays().present(OverlayKind::Settings, false);
  settle();
  w.delegate->overlays().dismiss(OverlayKind::Settings, false);
  w.delegate->overlays().dismiss(OverlayKind::Settings, false);
  EXPECT_EQ(w.halos(OverlayKind::Settings), 1);
  // The generation counts closings that really began, so the second dismiss must not raise it.
  EXPECT_EQ(s.closing_generation, 1u);
  EXPECT_FALSE(s.overlay->hidden()) << "still open while it closes";
  EXPECT_TRUE(w.delegate->overlays().any_visible());
  w.delegate->overlays().present(OverlayKind::Settings, false);  // refused while closing
  EXPECT_EQ(w.halos(OverlayKind::Settings), 1);
  settle();
  EXPECT_TRUE(s.overlay->hidden());
  EXPECT_EQ(w.halos(OverlayKind::Settings), 0);
  // The closing leaves both alphas at 1 although the panel is hidden, so alpha alone cannot tell
  // an open panel from a closed one.
  EXPECT_DOUBLE_EQ(s.modal->alpha(), 1);
  EXPECT_DOUBLE_EQ(s.dimmer->alpha(), 1);
  // Dismissing a closed panel changes nothing.
  w.delegate->overlays().dismiss(OverlayKind::Settings, false);
  EXPECT_EQ(w.halos(OverlayKind::Settings), 0);
}

// Guards against a leftover of the second dismiss: if it started a closing of its own, that one
// could finish after the panel was opened again and hide it.
TEST(Overlay, PanelReopenedRightAfterADoubleDismissStaysOpen) {
  Window w;
  auto& s = w.overlay(OverlayKind::Join);
  w.delegate->overlays().present(OverlayKind::Join, false);
  settle();
  w.delegate->overlays().dismiss(OverlayKind::Join, false);
  QCoreApplication::processEvents();
  w.delegate->overlays().dismiss(OverlayKind::Join, false);  // a second click, one step later
  // Stops at the first turn that finds the panel hidden, where settle() could also run off
  // whatever the second dismiss left pending. The limit of 200 turns keeps a closing that never
  // ends from hanging the test.
  for (int i = 0; i < 200 && !s.overlay->hidden(); ++i) QCoreApplication::processEvents();
  ASSERT_TRUE(s.overlay->hidden());
  w.delegate->overlays().present(OverlayKind::Join, false);
  settle();
  EXPECT_FALSE(s.overlay->hidden());
  EXPECT_DOUBLE_EQ(s.modal->alpha(), 1);
}

TEST(Overlay, FixedRankDecidesTheFrontPanel) {
  Window w;
  w.delegate->overlays().present(OverlayKind::Update, false);
  w.delegate->overlays().present(OverlayKind::Connection, false);
  EXPECT_EQ(w.delegate->topmost_overlay(), w.overlay(OverlayKind::Connection).overlay.get());
  // Friends is presented last and still does not come to the front, so the order of the calls does
  // not decide.
  w.delegate->overlays().present(OverlayKind::Friends, false);
  EXPECT_EQ(w.delegate->topmost_overlay(), w.overlay(OverlayKind::Connection).overlay.get());
  w.delegate->overlays().present(OverlayKind::DisconnectWarning, true);
  EXPECT_EQ(w.delegate->topmost_overlay(), w.overlay(OverlayKind::DisconnectWarning).overlay.get());
  settle();
  w.delegate->overlays().dismiss(OverlayKind::DisconnectWarning, true);
  w.delegate->overlays().dismiss(OverlayKind::Connection, false);
  settle();
  // Update and Friends remain. Update is in front although it was presented first, which gives the
  // order warning, connection, update, friends.
  EXPECT_EQ(w.delegate->topmost_overlay(), w.overlay(OverlayKind::Update).overlay.get());
}

TEST(Overlay, ControlsComeBackWithTheLastPanelOnly) {
  Window w;
  w.delegate->overlays().present(OverlayKind::Join, false);
  w.delegate->overlays().present(OverlayKind::Settings, false);
  settle();
  // Set by hand while the settings panel stays open, so that the closing of a different panel,
  // Join, is what has to clear it.
  w.delegate->settings().settings_closing = true;
  w.delegate->overlays().dismiss(OverlayKind::Join, false);
  settle();
  EXPECT_FALSE(w.delegate->settings().settings_closing) << "closing any panel clears it";
  EXPECT_FALSE(w.delegate->roster().roster->isEnabled());
  EXPECT_FALSE(w.delegate->account_menu().account_button->is_enabled());
  w.delegate->overlays().dismiss(OverlayKind::Settings, false);
  settle();
  EXPECT_TRUE(w.delegate->roster().roster->isEnabled());
  EXPECT_TRUE(w.delegate->account_menu().account_button->is_enabled());
  EXPECT_FALSE(w.delegate->chat().composer->is_enabled()) << "only the header refresh enables the composer";
  EXPECT_TRUE(w.delegate->chat().chat_chrome->hidden()) << "not connected: the chrome stays hidden";
}

// The counterpart of the test above: with a connection and a joined channel, closing the last
// panel brings back the chrome and the composer too.
TEST(Overlay, ChromeRevealedWhenConnected) {
  Window w;
  connect_with_general_channel(w);
  w.delegate->overlays().present(OverlayKind::Connection, false);
  settle();
  w.delegate->overlays().dismiss(OverlayKind::Connection, false);
  settle();
  EXPECT_FALSE(w.delegate->chat().chat_chrome->hidden());
  EXPECT_DOUBLE_EQ(w.delegate->chat().chat_chrome->alpha(), 1);
  EXPECT_TRUE(w.delegate->chat().composer->is_enabled());
}

// The same rules at the animations' own pace: the halo takes its time, a
// second dismiss and a reopening during a closing change nothing, only the
// last panel's closing brings the controls back, and the chrome fades in.
TEST(Overlay, AtRealSpeedOnlyTheLastClosingBringsTheControlsBack) {
  app::platform::set_instant_animations(false);
  // The setting outlives this test, and a failed ASSERT returns early, so a destructor puts it
  // back. Being declared before the window, it runs after the window is gone.
  struct Instant {
    ~Instant() { app::platform::set_instant_animations(true); }
  } restore;
  Window w;
  connect_with_general_channel(w);
  auto& join = w.overlay(OverlayKind::Join);
  auto& settings = w.overlay(OverlayKind::Settings);
  // This also holds for a closed panel, whose modal is back at alpha 1 without a halo. It
  // therefore says something only after a present, and hidden() is checked separately where that
  // matters.
  const auto at_rest = [&](OverlayKind kind) { return w.overlay(kind).modal->alpha() == 1 && w.halos(kind) == 0; };

  w.delegate->overlays().present(OverlayKind::Join, false);
  w.delegate->overlays().present(OverlayKind::Settings, false);
  EXPECT_LT(join.modal->alpha(), 1) << "the panel shows once its halo has grown";
  ASSERT_TRUE(spin_until([&] { return at_rest(OverlayKind::Join) && at_rest(OverlayKind::Settings); }, 1000));

  w.delegate->overlays().dismiss(OverlayKind::Join, false);
  w.delegate->overlays().dismiss(OverlayKind::Join, false);
  w.delegate->overlays().present(OverlayKind::Join, false);
  // Of the three calls above only the first takes effect: the second dismiss and the present both
  // find the closing already running.
  EXPECT_EQ(join.closing_generation, 1u);
  EXPECT_EQ(w.halos(OverlayKind::Join), 1) << "one closing, no opening";
  ASSERT_TRUE(spin_until([&] { return join.overlay->hidden(); }, 1000));
  // The flag has to be down again once the panel is hidden, or the present further on would be
  // refused as well.
  EXPECT_FALSE(join.closing);
  EXPECT_DOUBLE_EQ(join.modal->alpha(), 1);
  EXPECT_FALSE(w.delegate->roster().roster->isEnabled()) << "the settings panel is still open";
  EXPECT_TRUE(w.delegate->chat().chat_chrome->hidden());

  // Reopened after its closing ended: nothing left of that closing hides it.
  w.delegate->overlays().present(OverlayKind::Join, false);
  ASSERT_TRUE(spin_until([&] { return at_rest(OverlayKind::Join); }, 1000));
  EXPECT_FALSE(join.overlay->hidden());

  // Both closings now run at the same time, and the controls may return only when the later of
  // them is done.
  w.delegate->overlays().dismiss(OverlayKind::Settings, false);
  w.delegate->overlays().dismiss(OverlayKind::Join, false);
  ASSERT_TRUE(spin_until([&] { return !w.delegate->overlays().any_visible(); }, 1000));
  EXPECT_EQ(settings.closing_generation, 1u);
  // Join has closed twice and Settings once; reopening a panel does not set its count back.
  EXPECT_EQ(join.closing_generation, 2u);
  EXPECT_TRUE(w.delegate->roster().roster->isEnabled());
  EXPECT_TRUE(w.delegate->account_menu().account_button->is_enabled());
  EXPECT_TRUE(w.delegate->chat().composer->is_enabled());
  const auto* chrome = w.delegate->chat().chat_chrome.get();
  EXPECT_FALSE(chrome->hidden());
  // The chrome is unhidden first and its alpha follows over time, so the alpha is waited for and
  // not read at once.
  EXPECT_TRUE(spin_until([&] { return chrome->alpha() == 1; }, 1000)) << "the chrome fades in";
}

TEST(Overlay, FinishAfterTheDelegateIsGoneOnlyHides) {
  Window w;
  auto& s = w.overlay(OverlayKind::Join);
  w.delegate->overlays().present(OverlayKind::Join, false);
  settle();
  // A QPointer turns null when its object is destroyed, so it can show that the view outlived the
  // delegate. After the reset the test goes through this pointer alone and no longer through s.
  QPointer<app::platform::View> overlay(s.overlay.get());
  w.delegate->overlays().dismiss(OverlayKind::Join, false);
  // The closing has begun but no event has run since, so its end comes during settle(), when there
  // is no delegate left to call.
  w.delegate.reset();
  settle();
  ASSERT_TRUE(overlay);
  EXPECT_TRUE(overlay->hidden());
}

}  // namespace
