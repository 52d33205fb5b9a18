// What the user types reaches what is shown: keys and clicks go to the
// window as the windowing system delivers them (to whatever holds the
// keyboard, or to the window), never by focusing the composer first. A
// panel that closed holds no key; typing after a sign-in, a tab click or a
// reconnection, and typing while the last panel fades out, lands in the
// composer and is sent once.
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <functional>
#include <string>
#include <vector>

#include "shown_button.hpp"
#include "app/desktop/controls/pointer_button.hpp"
#include "app/platform/animation.hpp"
#include "chat_window.hpp"

namespace {

using namespace app::desktop;
using namespace chat_samples;
using namespace chat_window_test;
using app::platform::View;

constexpr int kLong = 3000;  // 30 s of 10 ms turns

struct Typing : ChatWindow {
  Typing() {
    window()->show();
    window()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window()));
    EXPECT_TRUE(QTest::qWaitForWindowActive(window()));
  }
  QWindow* handle() { return window()->windowHandle(); }
  // Each character as a key of its own; "\n" is Return.
  void type(const std::string& keys) {
    for (char c : keys) {
      if (c == '\n')
        QTest::keyClick(handle(), Qt::Key_Return);
      else
        QTest::keyClick(handle(), c);
    }
  }
  // A click in the middle of `view`, where the pointer finds it.
  void click(View* view) {
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isVisible());
    QTest::mouseClick(handle(), Qt::LeftButton, {}, view->mapTo(window(), view->rect().center()));
  }
  PointerButton* button_in(View* root, const QString& name) { return desktop_test::shown_button(root, name); }
  View* panel(OverlayKind kind) { return delegate->overlays().views(kind).overlay.get(); }
  bool panel_open(OverlayKind kind) { return panel(kind) && !panel(kind)->hidden(); }

  // Signs in as the network thread reports it and joins General (slot 0).
  void sign_in_and_join() {
    if (state().launch_check_running) update_event(R"({"kind":"not_found"})");
    for (ConnectionStage stage : {ConnectionStage::SigningIn, ConnectionStage::FindingGame, ConnectionStage::Connecting,
                                  ConnectionStage::JoiningChat}) {
      send(ClientEvent::Stage{stage});
    }
    connect();
    ASSERT_TRUE(desktop_test::spin_until([&] { return !delegate->overlays().any_visible(); }, kLong));
    join(pub(1033), 0, {member(7, "Ann#22")});
  }

  struct Sent {
    std::vector<ClientCommand::SendMessage> messages;
    std::vector<ClientCommand::JoinChannel> joins;
  };
  Sent sent() {
    Sent s;
    for (auto& c : commands()) {
      if (const auto* m = c.as<ClientCommand::SendMessage>()) s.messages.push_back(*m);
      if (const auto* j = c.as<ClientCommand::JoinChannel>()) s.joins.push_back(*j);
    }
    return s;
  }
};

// The user's steps before typing, each as a user takes them; the slot the
// typed line goes to, and the joins the steps themselves ask for.
struct Sequence {
  const char* name;
  std::function<void(Typing&)> before;
  std::uint8_t slot;
  std::size_t joins;
  std::size_t tabs;
};

TEST(TypingWindow, WhatIsTypedLandsInTheComposerAndIsSentOnce) {
  const Sequence sequences[] = {
      {"the join dialog closed by Cancel, then a lone Return",
       [](Typing& w) {
         w.click(w.join_button());
         ASSERT_TRUE(w.panel_open(OverlayKind::Join));
         w.click(w.button_in(w.panel(OverlayKind::Join), QStringLiteral("CANCEL")));
         ASSERT_TRUE(desktop_test::spin_until([&] { return !w.delegate->overlays().any_visible(); }, kLong));
         w.type("\n");
         EXPECT_TRUE(w.sent().joins.empty()) << "Return joins nothing";
       },
       0, 0, 1},
      {"the join dialog closed by Join",
       [](Typing& w) {
         w.chat(ChatEvent::ConferenceDescriptions{{1028, 1033}, true});
         w.click(w.join_button());
         ASSERT_TRUE(w.panel_open(OverlayKind::Join));
         w.click(w.button_in(w.panel(OverlayKind::Join), QStringLiteral("JOIN")));
         ASSERT_TRUE(desktop_test::spin_until([&] { return !w.delegate->overlays().any_visible(); }, kLong));
         w.join(pub(1028), 1);
       },
       1, 1, 2},
      {"a fresh sign-in", [](Typing&) {}, 0, 0, 1},
      {"a tab click",
       [](Typing& w) {
         w.join(pub(1028), 1);
         ASSERT_EQ(w.tab_buttons().size(), 2u);
         w.click(w.tab_buttons()[1]);
         ASSERT_EQ(w.model().current_tab(), 1u);
       },
       1, 0, 2},
      {"RECONNECT after the connection was lost",
       [](Typing& w) {
         w.send(ClientEvent::Failure{"the connection closed"}, ClientEvent::Stage{ConnectionStage::Offline});
         ASSERT_TRUE(w.panel_open(OverlayKind::DisconnectWarning));
         w.click(w.button_in(w.panel(OverlayKind::DisconnectWarning), QStringLiteral("RECONNECT")));
         w.sign_in_and_join();
       },
       0, 0, 1},
      {"SOCIAL closing",
       [](Typing& w) {
         w.click(w.button_in(w.chat_area().chat_chrome.get(), QStringLiteral("Friends and private messages")));
         ASSERT_TRUE(w.panel_open(OverlayKind::Friends));
         // Typed at once, while the panel fades out.
         app::platform::set_instant_animations(false);
         w.click(w.button_in(w.panel(OverlayKind::Friends), QStringLiteral("\u00D7")));
         EXPECT_TRUE(w.delegate->overlays().any_visible()) << "still closing";
       },
       0, 0, 1},
  };
  for (const Sequence& s : sequences) {
    SCOPED_TRACE(s.name);
    Typing w;
    w.sign_in_and_join();
    (void)w.sent();
    s.before(w);
    w.type("hello there\n");
    app::platform::set_instant_animations(true);
    ASSERT_TRUE(desktop_test::spin_until([&] { return !w.delegate->overlays().any_visible(); }, kLong));
    const Typing::Sent sent = w.sent();
    EXPECT_EQ(sent.messages.size(), 1u);
    if (!sent.messages.empty()) {
      EXPECT_EQ(sent.messages[0].text, "hello there");
      EXPECT_EQ(sent.messages[0].index, s.slot);
    }
    EXPECT_EQ(sent.joins.size(), s.joins) << "no join but the one asked for";
    EXPECT_TRUE(w.chat_area().composer->text().isEmpty());
    EXPECT_EQ(w.model().tabs()->size(), s.tabs);
  }
}

}  // namespace
