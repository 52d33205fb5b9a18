// The login window on a real web engine page (offscreen) against pages
// served from loopback over TLS with the test authority: which navigations
// hand over the ticket, and how a login ends otherwise. Each test starts
// the web engine once and runs its whole table on it.

#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "app/web_auth/login_profile.hpp"
#include "app/web_auth/web_authenticator.hpp"
#include "login_page.hpp"
#include "page_server.hpp"
#include "test_pki.hpp"
#include "web_test_app.hpp"

namespace {

using app::connection::OneshotReceiver;
using app::connection::WebLoginResult;
using app::web_auth::LoginProfile;
using app::web_auth::WebAuthenticator;
using peers::web::PageServer;
using peers::web::Request;
using peers::web::Response;

constexpr const char* kPageFailed = "Battle.net authentication page failed (";

// One login: the controller and the network thread's end of its reply.
struct Attempt {
  std::unique_ptr<WebAuthenticator> login;
  OneshotReceiver<WebLoginResult> answer;
  // Set when the page finished a load, successfully or not.
  std::shared_ptr<std::atomic<int>> loads = std::make_shared<std::atomic<int>>(0);

  QWebEnginePage* page() const { return login->web_view()->page(); }
  bool wait() { return web_test::wait_until([this] { return !login->pending(); }); }
  // "ticket:{}", "error:{}", or "closed" when the reply closed unanswered.
  // Only once the result was sent.
  std::string outcome() {
    auto result = answer.recv();
    if (!result) return "closed";
    if (!*result) return "error:" + std::string(result->error().text());
    const auto bytes = (*result)->expose();
    return "ticket:" + std::string(bytes.begin(), bytes.end());
  }
};

Attempt open_at(LoginProfile& profile, const std::string& url) {
  auto [reply, answer] = app::connection::oneshot<WebLoginResult>();
  const QUrl parsed(QString::fromStdString(url));
  Attempt attempt{WebAuthenticator::open(profile, {url, parsed.host().toStdString()}, std::move(reply)),
                  std::move(answer)};
  if (attempt.login) {
    QObject::connect(attempt.page(), &QWebEnginePage::loadFinished, attempt.page(),
                     [loads = attempt.loads](bool) { ++*loads; });
  }
  return attempt;
}

// Serves "/case/{n}" as a redirect to the n-th location, and the pages the
// tests name.
struct Pages {
  std::vector<std::string> locations;
  Response operator()(const Request& request) const {
    if (request.path.starts_with("/case/")) return peers::web::redirect(locations.at(std::stoul(request.path.substr(6))));
    if (request.path == "/start") return peers::web::page("start", "start");
    if (request.path == "/landing") return peers::web::page("landing", "landing");
    if (request.path == "/missing") {
      Response r = peers::web::page("no such page", "missing");
      r.status = 404;
      return r;
    }
    if (request.path == "/script") {
      return peers::web::page("<script>setTimeout(function(){location.href='" + request.query + "'}, 30)</script>");
    }
    if (request.path == "/frame") return peers::web::page("<iframe src=\"" + request.query + "\"></iframe>", "frame");
    if (request.path == "/popup") {
      return peers::web::page("<a id=\"l\" target=\"_blank\" href=\"" + request.query +
                              "\" style=\"display:block;width:900px;height:700px\">open</a>");
    }
    return peers::web::page("?", "?");
  }
};

class LoginWindow : public ::testing::Test {
 protected:
  LoginWindow() { web_test::app(); }

  LoginProfile profile;
};

TEST_F(LoginWindow, OpensTheChallengeAddressInItsOwnWindow) {
  PageServer server(Pages{}, peers::game_service::TestPki::instance().trusted_server());
  Attempt attempt = open_at(profile, "https://localhost:" + std::to_string(server.port()) + "/start");
  ASSERT_TRUE(attempt.login);
  QWidget* window = attempt.login->window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Valtrice — Battle.net Authentication"));
  EXPECT_EQ(window->size(), QSize(980, 760));
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(attempt.page()->profile(), profile.profile());
  EXPECT_FALSE(attempt.page()->profile()->isOffTheRecord());
  // The page loads: the test authority is trusted as the Game Service
  // connection trusts it, although the web engine's own store does not.
  ASSERT_TRUE(web_test::wait_until([&] { return attempt.page()->title() == "start"; }));
  EXPECT_TRUE(attempt.login->pending());
}

TEST_F(LoginWindow, TakesTheTicketOnlyFromTheLoopbackRedirectOfTheMainFrame) {
  PageServer plain(Pages{{"//localhost:0/?ST=relative-location"}});
  const std::string longest(1024, 'T');
  Pages pages{{
      "http://localhost:0/?ST=ST-US-4c0f-1",                              // 0: the ticket
      "https://localhost:0/?ST=secure",                                   // 1
      "http://127.0.0.1:0/?ST=address",                                   // 2
      "http://localhost/?ST=no-port",                                     // 3
      "http://localhost:80/?ST=port-80",                                  // 4
      "http://localhost:0/?ST=first&ST=second",                           // 5
      "http://localhost:0/?st=lower-case",                                // 6
      "http://localhost:0/?ST=" + longest,                                // 7
      "http://localhost:0/?ST=" + longest + "T",                          // 8
      "http://localhost:0/?ST=",                                          // 9
      "http://localhost:0/?ST=a+b",                                       // 10
      "http://localhost:0/?ST=a%20b",                                     // 11
      "http://127.0.0.1:" + std::to_string(plain.port()) + "/case/0",     // 12: relative Location, resolved
  }};
  PageServer server(pages, peers::game_service::TestPki::instance().trusted_server());
  const std::string origin = "https://localhost:" + std::to_string(server.port());
  // How the navigation ends: the ticket is sent, the page fails (nothing
  // listens at the address), the page loads and the login stays pending,
  // or (port 80, where something might listen) either of the last two.
  enum End { Ticket, Failed, Pending, NoTicket };
  struct Case {
    std::string path;
    End end;
    std::string ticket = "";
  } cases[] = {
      {"/case/0", Ticket, "ST-US-4c0f-1"},
      {"/case/1", Failed},
      {"/case/2", Failed},
      {"/case/3", NoTicket},
      {"/case/4", NoTicket},
      {"/case/5", Ticket, "first"},
      {"/case/6", Failed},
      {"/case/7", Ticket, longest},
      {"/case/8", Failed},
      {"/case/9", Failed},
      {"/case/10", Failed},
      {"/case/11", Failed},
      {"/case/12", Ticket, "relative-location"},
      {"/script?http://localhost:0/?ST=from-script", Ticket, "from-script"},
      {"/frame?http://localhost:0/?ST=from-a-frame", Pending},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Attempt attempt = open_at(profile, origin + c.path);
    ASSERT_TRUE(attempt.login);
    if (c.end == Ticket) {
      ASSERT_TRUE(attempt.wait());
      EXPECT_EQ(attempt.outcome(), "ticket:" + c.ticket);
      // The window is ordered out, not closed.
      EXPECT_FALSE(attempt.login->window()->isVisible());
      continue;
    }
    // The navigation goes on to its address.
    ASSERT_TRUE(web_test::wait_until([&] { return !attempt.login->pending() || *attempt.loads > 0; }));
    if (c.end == Pending) EXPECT_TRUE(attempt.login->pending());
    if (c.end == Failed) EXPECT_FALSE(attempt.login->pending());
    if (!attempt.login->pending()) {
      EXPECT_TRUE(attempt.outcome().starts_with(std::string("error:") + kPageFailed));
    }
  }
}

}  // namespace
