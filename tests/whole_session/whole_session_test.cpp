// One user's whole session, as the user meets it: the real window, its
// delegate and its network thread against the local service's Game
// Service, sign-in page and chat server with its simulated world, all on
// loopback. The test acts only through input events on the window's
// widgets (clicks, keys, typing) and checks only what the window shows.

#include <QTemporaryDir>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/connection/network_thread.hpp"
#include "app/connection/session.hpp"
#include "app/desktop/app_delegate.hpp"
#include "app/desktop/modal_window.hpp"
#include "app/desktop/resources.hpp"
#include "app/desktop/settings.hpp"
#include "app/desktop/settings_controls.hpp"
#include "app/platform/button.hpp"
#include "app/platform/image_view.hpp"
#include "app/platform/text_view.hpp"
#include "app/web_auth/web_authenticator.hpp"
#include "chat_records.hpp"
#include "connection_app.hpp"
#include "live_start.hpp"
#include "launched.hpp"
#include "live_chat_server.hpp"
#include "simulation.hpp"
#include "user.hpp"

namespace {

using app::connection::ClientCommand;
using app::desktop::OverlayKind;
using namespace whole_session;

// The local service's servers and world, in this process so the test can
// make the service act (drop the connection, send a line) when the story
// needs it.
struct Services : connection_test::Services {
  Services() : connection_test::Services(local_service::simulated_world(12)) {}
};

// The program as start-up makes it: its images, settings, network thread,
// delegate and window; no updater, so the first connection starts at once.
struct Program {
  QTemporaryDir dir;
  std::unique_ptr<app::desktop::SettingsDefaults> defaults;
  std::unique_ptr<app::desktop::AppDelegate> delegate;

  explicit Program(const Services& services) {
    defaults = std::make_unique<app::desktop::SettingsDefaults>(dir.filePath("v.conf"));
    // A user who kept a second channel open last time.
    app::desktop::write_open_channels(*defaults, {chat::ChatChannel::Public{1033}, chat::ChatChannel::Public{1034}});
    auto state = std::make_unique<app::desktop::AppDelegateState>();
    auto ends = app::connection::spawn_client(app::connection::session_runner(services.options()));
    state->commands = std::move(ends.commands);
    *state->events.borrow_mut() = std::move(ends.events);
    state->assets = app::desktop::load_assets();
    state->chat_background_index =
        app::desktop::chat_background_index(*defaults, state->assets.chat_backgrounds.size());
    *state->tabs.borrow_mut() = app::desktop::restore_open_channels(*defaults, "1:00 PM");
    *state->portraits.borrow_mut() = app::desktop::load_portrait_atlases();
    auto log = std::make_shared<desktop_test::FakeUpdater::Log>();
    delegate = std::make_unique<app::desktop::AppDelegate>(
        std::move(state), *defaults, std::make_unique<desktop_test::FakeUpdater>(log, false, std::vector<std::string>{}));
    delegate->did_finish_launching(&desktop_test::app());
  }
  ~Program() {
    auto& s = delegate->state();
    s.poll_timer->stop();
    (void)s.commands.send(ClientCommand::Shutdown{});
    (void)s.commands.send(ClientCommand::Shutdown{});
    wait_until([&] {
      auto event = s.events.borrow_mut()->try_recv();
      return !event && event.error() == app::connection::TryRecvError::Disconnected;
    });
    delete s.window.get();
  }

  QWidget* window() { return delegate->state().window.get(); }
  app::web_auth::WebAuthenticator* login() { return delegate->state().web_login.borrow()->get(); }
  bool overlay_open(OverlayKind kind) { return on_screen(delegate->state().overlay(kind).overlay.get()); }
};

// Types into the sign-in page as a user does: a click into the password
// field, the password, Return.
void sign_in_on_page(QWebEngineView* view, const QString& password) {
  std::optional<QPoint> field;
  view->page()->runJavaScript(
      "(() => { const r = document.getElementById('password').getBoundingClientRect();"
      " return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]; })()",
      [&](const QVariant& v) {
        const auto xy = v.toList();
        if (xy.size() == 2) field = QPoint(xy[0].toInt(), xy[1].toInt());
      });
  ASSERT_TRUE(wait_until([&] { return field.has_value(); })) << "the page has no password field";
  QWidget* input = view->focusProxy() ? view->focusProxy() : view;
  QTest::mouseClick(input, Qt::LeftButton, {}, *field);
  QTest::keyClicks(input, password);
  QTest::keyClick(input, Qt::Key_Return);
}

// The settings panel's sidebar button of that page.
QWidget* settings_page_button(QWidget* window, const QString& title) {
  for (auto* b : widgets<app::desktop::SettingsPageButton>(window))
    if (on_screen(b) && b->attributed_title().string() == title) return b;
  return nullptr;
}

// How many times `text` occurs in the current transcript.
int transcript_count(Program& program, const QString& text) {
  const auto* transcript = program.delegate->state().transcript.get();
  return transcript ? int(transcript->plain_text().count(text)) : 0;
}

TEST(WholeSession, OneUsersSessionThroughTheWindow) {
  connection_test::prepare();
  Services services;
  Program program(services);
  QWidget* window = program.window();
  window->show();
  auto& s = program.delegate->state();
  const auto texts = [&] { return (shown_texts(window) + shown_buttons(window)).toStdString(); };

  // Sign in through the web login page.
  ASSERT_TRUE(wait_until([&] { return shows_text(window, "SIGNING IN"); })) << texts();
  ASSERT_TRUE(wait_until([&] {
    return program.login() && program.login()->web_view()->page()->title().startsWith("Sign in");
  }));
  ASSERT_TRUE(program.login()->window()->isVisible());
  sign_in_on_page(program.login()->web_view(), "secret");

  // The overlay walks to CONNECTED and goes; both channels are up.
  ASSERT_TRUE(wait_until([&] { return shows_text(window, "CONNECTED"); })) << texts();
  ASSERT_TRUE(wait_until([&] { return !program.overlay_open(OverlayKind::Connection); }));
  EXPECT_EQ(program.login(), nullptr) << "the login window closed";
  ASSERT_TRUE(wait_until([&] { return button(window, "General") && button(window, "New Player"); })) << texts();

  // A line sent from the composer shows once, also after the server's copy
  // (a member's line sent after it shows that the copy has been read).
  // The login window is gone; the main window is the active one again, as
  // a window manager makes it.
  window->activateWindow();
  ASSERT_TRUE(wait_until([&] { return QApplication::activeWindow() == window; }));
  click(s.composer->findChild<QLineEdit*>());
  type_and_return("hello from the whole session");
  ASSERT_TRUE(wait_until([&] { return transcript_count(program, "hello from the whole session") > 0; }))
      << s.transcript->plain_text().toStdString() << " composer: " << s.composer->text().toStdString() << " focus: "
      << (QApplication::focusWidget() ? typeid(*QApplication::focusWidget()).name() : "none");
  ASSERT_TRUE(services.chat.wait_for_requests("message", 1, std::chrono::seconds(30)));
  services.chat.push_to_channel(0, [](const auto& p, const auto&) -> error::Result<std::vector<peers::Bytes>> {
    auto record = peers::records::chat_message(p, native::model::ChatMessage{0, 201, "seen after your line"});
    if (!record) return error::fail(record.error());
    return std::vector<peers::Bytes>{std::move(*record)};
  });
  ASSERT_TRUE(wait_until([&] { return transcript_count(program, "seen after your line") > 0; }));
  EXPECT_EQ(transcript_count(program, "hello from the whole session"), 1);

  // Settings: the timestamps switch and a new background, applied at once.
  QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
  ASSERT_TRUE(wait_until([&] { return program.overlay_open(OverlayKind::Settings); }));
  ASSERT_TRUE(wait_until([&] { return shows_text(window, "Aiur Dusk"); })) << texts();
  click_over(window, label(window, "Aiur Dusk"));
  ASSERT_GE(s.assets.chat_backgrounds.size(), 3u);
  EXPECT_TRUE(wait_until([&] { return s.chat_background->image() == s.assets.chat_backgrounds[2].second; }))
      << "the chat shows the chosen scene";
  click_over(window, settings_page_button(window, "Chat"));
  ASSERT_TRUE(wait_until([&] { return shows_text(window, "Show timestamps"); })) << texts();
  const auto marks = *s.setting_check_marks.borrow();
  ASSERT_FALSE(marks.empty());
  EXPECT_TRUE(on_screen(marks[0]));
  click_over(window, marks[0]);
  EXPECT_TRUE(wait_until([&] { return !on_screen(marks[0]); })) << "the switch shows off";
  click(button(window, "Done"));
  ASSERT_TRUE(wait_until([&] { return !program.overlay_open(OverlayKind::Settings); }));

  // Closing the second channel's tab leaves it.
  auto* close_tab = [&]() -> QWidget* {
    auto* tab = button(window, "New Player");
    for (auto* b : widgets<app::platform::Button>(window))
      if (on_screen(b) && b->title() == QString(QChar(0x00D7)) && tab && b->tag() == tab->tag()) return b;
    return nullptr;
  }();
  ASSERT_NE(close_tab, nullptr) << texts();
  click(close_tab);
  EXPECT_TRUE(wait_until([&] { return !button(window, "New Player"); }));
  EXPECT_TRUE(services.chat.wait_for_requests("leave", 1, std::chrono::seconds(30)));

  // The service drops the connection: the warning, then RECONNECT signs in
  // again from the stored credentials, without the login page.
  services.chat.drop_connections();
  ASSERT_TRUE(wait_until([&] { return program.overlay_open(OverlayKind::DisconnectWarning); })) << texts();
  EXPECT_TRUE(shows_text(window, "The connection to Battle.net was lost. Reconnect or quit Valtrice.")) << texts();
  const std::size_t page_requests = services.page->requests().size();
  click(button(window, "Reconnect"));
  bool login_seen = false;
  ASSERT_TRUE(wait_until([&] {
    login_seen = login_seen || program.login() != nullptr;
    return shows_text(window, "CONNECTED");
  })) << texts();
  ASSERT_TRUE(wait_until([&] { return !program.overlay_open(OverlayKind::Connection); }));
  EXPECT_FALSE(login_seen);
  EXPECT_EQ(services.page->requests().size(), page_requests);

  // Signing out from the account menu.
  click(s.account_button.get());
  ASSERT_TRUE(wait_until([&] { return button(window, "Sign out") != nullptr; })) << texts();
  click(button(window, "Sign out"));
  EXPECT_TRUE(wait_until([&] { return shows_text(window, "SIGNED OUT"); })) << texts();
}

}  // namespace
