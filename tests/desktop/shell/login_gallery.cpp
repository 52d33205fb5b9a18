/*
 * Takes a picture of the login window with a local page server in place of the real service. The
 * server presents a certificate issued for the login host, the authenticator opens its window on
 * the server's address, and a script fills in the password before the window is grabbed and saved.
 * Each step waits for the one before, and a step that fails makes the result false.
 */
#include "login_gallery.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "app/connection/client_event.hpp"
#include "app/web_auth/login_profile.hpp"
#include "app/web_auth/web_authenticator.hpp"
#include "login_page.hpp"
#include "page_server.hpp"
#include "test_pki.hpp"

namespace {

// Keeps events running in 20 ms steps for up to 30 s, since page loads and script results arrive
// through the event loop.
bool wait_until(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 30000) QTest::qWait(20);
  return done();
}

}  // namespace

bool draw_login_shot(const QString& out) {
  peers::web::PageServer server(
      peers::web::login_page("ST-gallery"),
      peers::game_service::TestPki::instance().issue(std::string("DNS:") + peers::web::kLoginHost));
  bool ok = false;
  {
    app::web_auth::LoginProfile profile;
    auto [reply, answer] = app::connection::oneshot<app::connection::WebLoginResult>();
    std::unique_ptr<app::web_auth::WebAuthenticator> login = app::web_auth::WebAuthenticator::open(
        profile, {peers::web::login_page_address(server.port()), peers::web::kLoginHost}, std::move(reply));
    if (login) {
      QWebEnginePage* page = login->web_view()->page();
      bool typed = false;
      if (wait_until([&] { return page->title().startsWith("Sign in"); })) {
        page->runJavaScript("document.getElementById('password').value = 'hunter22'; true",
                            [&](const QVariant&) { typed = true; });
        ok = wait_until([&] { return typed; });
      }
      // The view paints the page a few frames after the script ran.
      QTest::qWait(300);
      // `ok` comes first so that no picture is saved of a page whose password was never typed. PNG
      // loses nothing at any quality; a low number such as 9 asks for strong compression.
      ok = ok && login->window()
                     ->grab()
                     .toImage()
                     .convertToFormat(QImage::Format_RGB888)
                     .save(out + "/login-window.png", "PNG", 9);
      login->close();
    }
    // The page goes before its profile.
    login.reset();
  }
  // The profile's folders live in the gallery's throw-away data folder.
  app::web_auth::LoginProfile().clear_site_data();
  return ok;
}
