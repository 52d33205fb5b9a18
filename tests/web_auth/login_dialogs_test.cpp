// Which documents of the login window may put up a script's alert, confirm
// or prompt: the web engine titles every such dialog with the sign-in page's
// address, whichever frame asks, so only the sign-in's own documents may.

#include <QAbstractButton>
#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "login_attempt.hpp"
#include "page_server.hpp"
#include "test_pki.hpp"
#include "web_test_app.hpp"

namespace {

using peers::web::PageServer;
using peers::web::Request;
using peers::web::Response;

// Every dialog shown while it lives, by its title, each answered as a user
// would: OK, with "typed" in a prompt's field. Dialogs run their own event
// loop; the answer comes from within it.
class Dialogs : public QObject {
 public:
  Dialogs() { qApp->installEventFilter(this); }
  ~Dialogs() override { qApp->removeEventFilter(this); }
  std::vector<QString> shown;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* dialog = qobject_cast<QDialog*>(object);
    if (event->type() != QEvent::Show || dialog == nullptr) return false;
    shown.push_back(dialog->windowTitle());
    QTimer::singleShot(0, dialog, [dialog] {
      if (auto* input = qobject_cast<QInputDialog*>(dialog)) input->setTextValue("typed");
      auto* box = qobject_cast<QMessageBox*>(dialog);
      if (box != nullptr && box->button(QMessageBox::Ok) != nullptr) {
        box->button(QMessageBox::Ok)->click();
      } else {
        dialog->accept();
      }
    });
    return false;
  }
};

// Each document that asks tells its own server what it was answered
// ("/answered?{confirm}:{prompt}"), as a page would send what was typed
// home; a beacon still leaves when the document goes.
constexpr const char* kAsk =
    "<script>function ask(w) { w.alert('Your session expired.'); var c = w.confirm('Sign in again?');"
    " var p = w.prompt('Password'); navigator.sendBeacon('/answered?' + c + ':' + p); }</script>";

Response pages(const Request& request) {
  if (request.path == "/sign-in") {
    // A sign-in page holding a frame, the whole page wide, which tells it
    // when it was clicked.
    return peers::web::page("<script>onmessage = function(e) { document.title = e.data; }</script><iframe src=\"" +
                                request.query + "\" style=\"border:0;width:900px;height:700px\"></iframe>",
                            "sign-in");
  }
  if (request.path == "/own") return peers::web::page(std::string(kAsk) + "<script>ask(window)</script>", "own");
  if (request.path == "/asks") return peers::web::page(std::string(kAsk) + "<script>ask(window)</script>");
  if (request.path == "/asks-sandboxed") {
    // A frame without an origin of its own, made by the frame.
    return peers::web::page(std::string(kAsk) + "<iframe sandbox=\"allow-scripts allow-modals\" srcdoc=\"" + kAsk +
                            "<script>ask(window)</script>\"></iframe>");
  }
  if (request.path == "/asks-in-window") {
    // Clicked, it opens a window and asks there: the window's document is
    // still the frame's own when the script goes on.
    return peers::web::page(std::string(kAsk) +
                            "<div style=\"width:880px;height:680px\" onclick=\"parent.postMessage('clicked', '*');"
                            " ask(window.open('/landing'))\">continue</div>");
  }
  if (request.path == "/holds") {
    // Clicked once, it may ask whether the page may leave.
    return peers::web::page(
        "<script>onbeforeunload = function(e) { e.preventDefault(); e.returnValue = ''; }</script>"
        "<div style=\"width:880px;height:680px\" onclick=\"parent.postMessage('clicked', '*')\">stay</div>");
  }
  if (request.path == "/landing") return peers::web::page("landing", "landing");
  return peers::web::page("?", "?");
}

std::vector<std::string> answers(const PageServer& server) {
  std::vector<std::string> found;
  for (const Request& r : server.requests()) {
    if (r.path == "/answered") found.push_back(r.query);
  }
  return found;
}

class LoginDialogs : public ::testing::Test {
 protected:
  LoginDialogs() { web_test::app(); }
  app::web_auth::LoginProfile profile;
};

TEST_F(LoginDialogs, ShowOnlyTheSignInsOwn) {
  const auto& pki = peers::game_service::TestPki::instance();
  PageServer server(pages, pki.trusted_server());
  // Another site: the same host on another port is another origin.
  PageServer other(pages, pki.trusted_server());
  const std::string sign_in = "https://localhost:" + std::to_string(server.port());
  const std::string elsewhere = "https://localhost:" + std::to_string(other.port());
  struct Case {
    const char* name;
    std::string path;
    const PageServer* asker;
    bool shown;
    bool clicked = false;
  } cases[] = {
      {"the sign-in page", "/own", &server, true},
      {"a frame of the sign-in's own", "/sign-in?" + sign_in + "/asks", &server, true},
      {"a frame of another site", "/sign-in?" + elsewhere + "/asks", &other, false},
      {"a sandboxed frame inside it", "/sign-in?" + elsewhere + "/asks-sandboxed", &other, false},
      {"a window it opens when clicked", "/sign-in?" + elsewhere + "/asks-in-window", &other, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dialogs dialogs;
    const std::size_t before = answers(*c.asker).size();
    web_test::Attempt attempt = web_test::open_at(profile, sign_in + c.path);
    ASSERT_TRUE(attempt.login);
    if (c.clicked) {
      ASSERT_TRUE(web_test::wait_until([&] { return *attempt.loads > 0; }));
      ASSERT_TRUE(web_test::click(attempt, "clicked"));
    }
    ASSERT_TRUE(web_test::wait_until([&] { return answers(*c.asker).size() > before; }));
    // A dialog refused answers the script as a user who dismissed it.
    EXPECT_EQ(answers(*c.asker).back(), c.shown ? "true:typed" : "false:null");
    EXPECT_EQ(dialogs.shown.size(), c.shown ? 3u : 0u);
    EXPECT_FALSE(attempt.answered());
  }
}

// Whether the page may leave is the sign-in page's to ask, not a frame's
// inside it: the page goes on without a word.
TEST_F(LoginDialogs, LeaveTheSignInPageWhateverAFrameHoldsOnTo) {
  const auto& pki = peers::game_service::TestPki::instance();
  PageServer server(pages, pki.trusted_server());
  PageServer other(pages, pki.trusted_server());
  const std::string elsewhere = "https://localhost:" + std::to_string(other.port());
  Dialogs dialogs;
  web_test::Attempt attempt = web_test::open_at(
      profile, "https://localhost:" + std::to_string(server.port()) + "/sign-in?" + elsewhere + "/holds");
  ASSERT_TRUE(web_test::wait_until([&] { return *attempt.loads > 0; }));
  ASSERT_TRUE(web_test::click(attempt, "clicked"));
  attempt.page()->runJavaScript("location.href = '/landing'");
  EXPECT_TRUE(web_test::wait_until([&] { return attempt.page()->title() == "landing"; }));
  EXPECT_TRUE(dialogs.shown.empty());
}

}  // namespace
