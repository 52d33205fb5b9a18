// The launched window under a real pointer: the mouse moves and clicks go
// through the window as the platform delivers them. A button whose click
// opens a panel is not left lit behind it, and nothing the panel covered
// comes back lit when it closes.
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "app/desktop/controls/pointer_button.hpp"
#include "chat_window.hpp"

namespace {

using namespace app::desktop;
using namespace chat_samples;
using namespace chat_window_test;
using desktop_test::settle;
using desktop_test::spin_until;

constexpr int kLong = 3000;  // 30 s of 10 ms turns

// The first button under `root` titled `name` or with that tooltip.
PointerButton* find_button(app::platform::View* root, const QString& name) {
  if (auto* b = dynamic_cast<PointerButton*>(root); b && (b->title() == name || b->toolTip() == name)) return b;
  for (auto* child : root->subviews())
    if (PointerButton* found = find_button(child, name)) return found;
  return nullptr;
}

struct PointerWindow : ChatWindow {
  PointerWindow() {
    window()->show();
    window()->activateWindow();
    spin_until([&] { return window()->isActiveWindow(); }, kLong);
    // The launch check finds nothing: the connection starts as a user's
    // does, and its overlay gives way to the chat once connected.
    update_event(R"({"kind":"not_found"})");
    connect();
    join(pub(1033), 0);
  }
  QWindow* handle() { return window()->windowHandle(); }
  // The pointer onto the middle of `view`, moving there as a mouse does.
  void move_onto(QWidget* view) {
    QTest::mouseMove(handle(), view->mapTo(window(), view->rect().center()));
    settle();
  }
  void move_to(QPoint in_window) {
    QTest::mouseMove(handle(), in_window);
    settle();
  }
  void click(QWidget* view) {
    move_onto(view);
    QTest::mouseClick(handle(), Qt::LeftButton, {}, view->mapTo(window(), view->rect().center()));
    settle();
  }
  bool settled_open(OverlayKind kind) {
    return spin_until([&] { return open(kind) && !overlays().views(kind).closing; }, kLong);
  }
  bool settled_closed(OverlayKind kind) {
    return spin_until([&] { return !open(kind); }, kLong);
  }
};

TEST(PointerWindow, SettingsFromTheAccountMenuIsNotLitWhenTheMenuReopens) {
  PointerWindow w;
  w.click(w.delegate->account_menu().account_button.get());
  ASSERT_FALSE(w.account_menu().account_menu_overlay->hidden());
  PointerButton* settings = find_button(w.account_menu().account_menu_panel.get(), QStringLiteral("SETTINGS"));
  ASSERT_NE(settings, nullptr);
  w.move_onto(settings);
  ASSERT_TRUE(settings->hovered());

  w.click(settings);
  ASSERT_TRUE(w.settled_open(OverlayKind::Settings));
  EXPECT_FALSE(settings->highlighted()) << "the panel opened over it";
  EXPECT_FALSE(settings->hovered());

  PointerButton* done = find_button(w.overlays().views(OverlayKind::Settings).modal.get(), QStringLiteral("DONE"));
  ASSERT_NE(done, nullptr);
  w.click(done);
  ASSERT_TRUE(w.settled_closed(OverlayKind::Settings));
  w.click(w.delegate->account_menu().account_button.get());
  ASSERT_FALSE(w.account_menu().account_menu_overlay->hidden());
  EXPECT_FALSE(settings->highlighted()) << "shown with its own image, not the pressed one";
  EXPECT_FALSE(settings->shadow());
}

TEST(PointerWindow, FriendsButtonLosesItsHoverPlateBehindItsPanel) {
  PointerWindow w;
  PointerButton* friends = find_button(w.chat_area().chat_chrome.get(), QStringLiteral("Friends and private messages"));
  ASSERT_NE(friends, nullptr);
  const app::platform::Color resting = friends->plate()->fill();
  w.click(friends);
  ASSERT_TRUE(w.settled_open(OverlayKind::Friends));
  EXPECT_FALSE(friends->highlighted());
  // The pointer goes on over the panel and its shield.
  w.move_to(QPoint(400, 300));
  EXPECT_FALSE(friends->hovered());
  w.delegate->social().close_friends();
  ASSERT_TRUE(w.settled_closed(OverlayKind::Friends));
  EXPECT_FALSE(friends->hovered());
  EXPECT_EQ(friends->plate()->fill(), resting) << "the plate shows no hover once the panel is gone";
}

TEST(PointerWindow, ReconnectIsNotLitWhenTheWarningComesBack) {
  PointerWindow w;
  w.send(ClientEvent::Stage{ConnectionStage::Offline});
  ASSERT_TRUE(w.settled_open(OverlayKind::DisconnectWarning));
  PointerButton* reconnect =
      find_button(w.overlays().views(OverlayKind::DisconnectWarning).modal.get(), QStringLiteral("RECONNECT"));
  ASSERT_NE(reconnect, nullptr);
  w.click(reconnect);
  ASSERT_TRUE(w.settled_closed(OverlayKind::DisconnectWarning));
  ASSERT_TRUE(w.open(OverlayKind::Connection));
  w.move_to(QPoint(30, 30));
  // The new sign-in gets through and is lost again.
  w.connect();
  w.send(ClientEvent::Stage{ConnectionStage::Offline});
  ASSERT_TRUE(w.settled_open(OverlayKind::DisconnectWarning));
  EXPECT_FALSE(reconnect->highlighted());
  EXPECT_FALSE(reconnect->shadow());
}

}  // namespace
