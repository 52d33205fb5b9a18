// Two accounts, one after the other, through the real window and its
// network thread: A signs in on the login page, and the service fills every
// panel with A's world (friends, blocked accounts, a whisper, groups, an
// invitation, channel members), while the user types a roster filter and a
// line not yet sent. A signs out; B signs in on B's own service and login
// page. Nothing of A may show anywhere B looks.

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/connection/session.hpp"
#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/controls/modal_window.hpp"
#include "app/desktop/settings/settings_controls.hpp"
#include "app/platform/button.hpp"
#include "app/web_auth/web_authenticator.hpp"
#include "connection_app.hpp"
#include "live_start.hpp"
#include "responder.hpp"
#include "user.hpp"

namespace {

using app::desktop::OverlayKind;
using connection_test::Services;
using connection_test::Start;
using namespace whole_session;

// B's world: another toon, other members, and nothing of its own yet.
peers::ServerWorld world_of_b() {
  peers::ServerWorld w = peers::default_world();
  w.toons = {{"Vorazun", 1}};
  w.members = {
      {native::model::MembershipKind::Join, 101, 8, 0, {peers::records::name_status({1, 0x5332, 1, "carol"})}},
  };
  w.friends.clear();
  w.blocked.clear();
  w.toon_clubs.clear();
  return w;
}

// What the service of A sends unasked once A is signed in.
void fill_with_world(peers::LiveChatServer& chat) {
  for (const char* name : {"friends", "account-blocks", "whisper", "club-invitation"}) {
    chat.push([name](const auto& p, const auto& w) -> error::Result<std::vector<peers::Bytes>> {
      auto record = peers::pushed_record(p, w, name);
      if (!record) return error::fail(record.error());
      return std::vector<peers::Bytes>{std::move(*record)};
    });
  }
}

// The password typed and sent on the login page that is open.
void sign_in_on_page(Start& start) {
  ASSERT_TRUE(
      wait_until([&] { return start.login() && start.login()->web_view()->page()->title().startsWith("Sign in"); }));
  start.login()->web_view()->page()->runJavaScript(
      "document.getElementById('password').value = 'secret'; document.getElementById('sign-in').click();");
}

// The texts every panel of the window shows, each opened in turn the way a
// user opens it and closed again.
QString every_panel(Start& start) {
  auto& s = start.delegate->state();
  QWidget* window = s.window.get();
  QString out = shown_texts(window) + shown_buttons(window);
  const auto overlay_open = [&](OverlayKind kind) {
    return on_screen(start.delegate->overlays().views(kind).overlay.get());
  };

  click(button_showing(window, "Friends and private messages"));
  EXPECT_TRUE(wait_until([&] { return overlay_open(OverlayKind::Friends); }));
  out += shown_texts(window) + shown_buttons(window);
  click_over(window, button_showing(window, "Friends and private messages"));
  EXPECT_TRUE(wait_until([&] { return !overlay_open(OverlayKind::Friends); }));

  QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_TRUE(wait_until([&] { return overlay_open(OverlayKind::Settings); }));
  for (auto* page : widgets<app::desktop::SettingsPageButton>(window)) {
    if (!on_screen(page) || page->attributed_title().string() != "Privacy") continue;
    click_over(window, page);
    EXPECT_TRUE(wait_until([&] { return shows_text(window, "Blocked Battle.net accounts"); }));
  }
  out += shown_texts(window);
  click(button(window, "Done"));
  EXPECT_TRUE(wait_until([&] { return !overlay_open(OverlayKind::Settings); }));

  click(button(window, "+"));
  EXPECT_TRUE(wait_until([&] { return overlay_open(OverlayKind::Join); }));
  out += shown_texts(window) + shown_buttons(window);
  click(button(window, "Cancel"));
  EXPECT_TRUE(wait_until([&] { return !overlay_open(OverlayKind::Join); }));

  click(start.delegate->account_menu().account_button.get());
  EXPECT_TRUE(wait_until([&] { return button(window, "Sign out") != nullptr; }));
  out += shown_texts(window);
  click(start.delegate->account_menu().account_button.get());
  return out;
}

TEST(AccountSwitch, NothingOfTheFirstAccountShowsToTheNext) {
  connection_test::prepare();
  Services a;
  Services b(world_of_b());
  std::atomic<bool> second{false};
  Start start(
      [&](app::connection::CommandReceiver& commands, app::connection::EventSender& events, bool fresh_login,
          std::vector<chat::ChatChannel> channels) {
        return app::connection::run_session(commands, events, fresh_login, std::move(channels),
                                            (second ? b : a).options());
      },
      false);
  auto& s = start.delegate->state();
  QWidget* window = s.window.get();
  const auto texts = [&] { return (shown_texts(window) + shown_buttons(window)).toStdString(); };

  // A signs in, and every panel fills.
  sign_in_on_page(start);
  ASSERT_TRUE(wait_until([&] { return start.signed_in(); })) << texts();
  window->activateWindow();
  fill_with_world(a.chat);
  ASSERT_TRUE(wait_until([&] {
    const app::desktop::SocialModel& social = start.delegate->social_model();
    return !social.friends().empty() && !social.blocked_accounts().empty() && !social.conversations().empty() &&
           shows_text(window, "Koprulu");
  })) << texts();
  click_over(window, find_view<app::platform::Label>(window, "roster heading"));
  QTest::keyClicks(QApplication::focusWidget(), "ali");
  ASSERT_TRUE(wait_until([&] { return shows_text(window, "General  /  ali"); })) << texts();
  click(find_view<app::platform::TextField>(window, "composer")->findChild<QLineEdit*>());
  QTest::keyClicks(QApplication::focusWidget(), "a line for A");
  const QString of_a = every_panel(start);
  for (const char* seen : {"Raynor", "alice", "Artanis", "Mengsk", "Kerrigan", "Koprulu", "Mar Sara"})
    EXPECT_TRUE(of_a.contains(seen)) << seen << " should show while A is signed in\n" << of_a.toStdString();
  EXPECT_EQ(find_view<app::platform::TextField>(window, "composer")->text(), "a line for A");
  // Where a reply to A's whisperer would go is nothing the window shows,
  // yet it must not outlive A.
  EXPECT_FALSE(start.delegate->social_model().conversation_partners().empty());

  // A signs out; B signs in on B's page.
  click(start.delegate->account_menu().account_button.get());
  ASSERT_TRUE(wait_until([&] { return button(window, "Sign out") != nullptr; })) << texts();
  click(button(window, "Sign out"));
  ASSERT_TRUE(wait_until([&] { return shows_text(window, "SIGNED OUT"); })) << texts();
  second = true;
  click(button(window, "Reconnect"));
  sign_in_on_page(start);
  ASSERT_TRUE(wait_until([&] { return start.signed_in() && shows_text(window, "Vorazun"); })) << texts();
  window->activateWindow();

  const QString of_b = every_panel(start);
  for (const char* gone :
       {"Raynor", "alice", "Artanis", "Fenix", "Mengsk", "Kerrigan", "hello", "Koprulu", "Mar Sara", "General  /  ali"})
    EXPECT_FALSE(of_b.contains(gone)) << gone << " of A shows to B\n" << of_b.toStdString();
  EXPECT_TRUE(of_b.contains("0 blocked")) << of_b.toStdString();
  EXPECT_TRUE(of_b.contains("No Battle.net friends found.")) << of_b.toStdString();
  EXPECT_TRUE(find_view<app::platform::TextField>(window, "composer")->text().isEmpty()) << "A's unsent line";
  EXPECT_TRUE(start.delegate->state().model.roster_filter().isEmpty());
  EXPECT_TRUE(start.delegate->social_model().conversation_partners().empty()) << "where A's replies went";
}

}  // namespace
