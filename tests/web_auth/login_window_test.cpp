// The login window on a real web engine page (offscreen) against pages
// served from loopback over TLS with the test authority: which navigations
// hand over the ticket, and how a login ends otherwise. Each test starts
// the web engine once and runs its whole table on it.

#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/web_auth/login_profile.hpp"
#include "app/web_auth/web_authenticator.hpp"
#include "login_attempt.hpp"
#include "login_page.hpp"
#include "page_server.hpp"
#include "test_pki.hpp"
#include "web_test_app.hpp"

namespace {

using app::web_auth::LoginProfile;
using peers::web::PageServer;
using peers::web::Request;
using peers::web::Response;
using web_test::Attempt;
using web_test::click;
using web_test::open_at;

constexpr const char* kPageFailed = "Battle.net authentication page failed (";

// Serves "/case/{n}" as a redirect to the n-th location, and the pages the
// tests name.
struct Pages {
  std::vector<std::string> locations;
  Response operator()(const Request& request) const {
    if (request.path.starts_with("/case/"))
      return peers::web::redirect(locations.at(std::stoul(request.path.substr(6))));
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
    if (request.path == "/hold") {
      Response r;
      r.hold = true;
      return r;
    }
    if (request.path == "/set") {
      // The title changes only once the storage is written: a test that
      // moves on at the title does not race the script.
      Response r = peers::web::page("<script>localStorage.setItem('login', 'kept'); document.title = 'set'</script>set",
                                    "setting");
      r.headers.emplace_back("Set-Cookie", "login=kept; Max-Age=3600; Secure");
      return r;
    }
    if (request.path == "/get") {
      return peers::web::page("<script>document.title = 'storage:' + localStorage.getItem('login')</script>", "get");
    }
    if (request.path == "/framed") {
      // A sign-in page holding a frame of another site, which tells it when
      // it has done its part.
      return peers::web::page("<script>onmessage = function() { document.title = 'opened'; }</script><iframe src=\"" +
                                  request.query + "\"></iframe>",
                              "sign-in");
    }
    if (request.path.starts_with("/go")) {
      // A redirector: "/go?{address}" answers 302, "/go307?…" 307 and so on.
      const std::string status = request.path.substr(3);
      return peers::web::redirect(request.query, status.empty() ? 302 : std::stoi(status));
    }
    if (request.path == "/form") {
      // Posts a form at once to the address in its query.
      return peers::web::page("<form id=\"f\" method=\"post\" action=\"" + request.query +
                              "\"><input name=\"user\" value=\"u\"></form><script>f.submit()</script>");
    }
    if (request.path == "/link") {
      // A link in the window itself, the whole page wide.
      return peers::web::page("<a onclick=\"document.title = 'clicked'\" href=\"" + request.query +
                                  "\" style=\"display:block;width:900px;height:700px\">go</a>",
                              "link");
    }
    if (request.path == "/clicked-frame") {
      // A sign-in page under a frame of another site, the whole page wide,
      // which tells it when it was clicked.
      return peers::web::page("<script>onmessage = function() { document.title = 'clicked'; }</script><iframe src=\"" +
                                  request.query + "\" style=\"border:0;width:900px;height:700px\"></iframe>",
                              "sign-in");
    }
    if (request.path == "/robot") {
      // "I am not a robot": once clicked, it moves the whole page a while
      // later.
      return peers::web::page(
          "<button style=\"width:880px;height:680px\" onclick=\"parent.postMessage('clicked', '*'); "
          "setTimeout(function() { top.location = '" +
          request.query + "'; }, 300)\">I am not a robot</button>");
    }
    if (request.path == "/opener") {
      // A frame that opens a window without any click.
      return peers::web::page(
          "<script>window.open(location.search.substring(1)); parent.postMessage('done', '*');"
          "</script>");
    }
    if (request.path == "/popup") {
      // The title tells the test that the click reached the page (its own,
      // or the sign-in page's when it is a frame of it).
      return peers::web::page(
          "<a id=\"l\" target=\"_blank\" onclick=\"document.title = 'clicked'; "
          "parent.postMessage('clicked', '*')\" href=\"" +
          request.query + "\" style=\"display:block;width:900px;height:700px\">open</a>");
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
  EXPECT_FALSE(attempt.answered());
}

TEST_F(LoginWindow, TakesTheTicketOnlyFromTheLoopbackRedirectOfTheMainFrame) {
  PageServer plain(Pages{{"//localhost:0/?ST=relative-location"}});
  const std::string longest(1024, 'T');
  Pages pages{{
      "http://localhost:0/?ST=ST-US-4c0f-1",                           // 0: the ticket
      "https://localhost:0/?ST=secure",                                // 1
      "http://127.0.0.1:0/?ST=address",                                // 2
      "http://localhost/?ST=no-port",                                  // 3
      "http://localhost:80/?ST=port-80",                               // 4
      "http://localhost:0/?ST=first&ST=second",                        // 5
      "http://localhost:0/?st=lower-case",                             // 6
      "http://localhost:0/?ST=" + longest,                             // 7
      "http://localhost:0/?ST=" + longest + "T",                       // 8
      "http://localhost:0/?ST=",                                       // 9
      "http://localhost:0/?ST=a+b",                                    // 10
      "http://localhost:0/?ST=a%20b",                                  // 11
      "http://127.0.0.1:" + std::to_string(plain.port()) + "/case/0",  // 12: on to another site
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
      // Another site's Location, relative or not, is that site's ticket,
      // not the sign-in's.
      {"/case/12", Pending},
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
    ASSERT_TRUE(web_test::wait_until([&] { return attempt.answered() || *attempt.loads > 0; }));
    if (c.end == Failed) {
      ASSERT_TRUE(attempt.wait());
    }
    if (c.end == Pending) {
      EXPECT_FALSE(attempt.answered());
    }
    if (attempt.answered()) {
      EXPECT_TRUE(attempt.outcome().starts_with(std::string("error:") + kPageFailed));
    }
  }
}

// Who asked for the ticket decides, not what the page shown is: a frame of
// another site on the sign-in page, clicked once, and a redirect chain that
// passes through another site are refused; the sign-in's own redirector and
// a page of its own reached by a click still sign in.
TEST_F(LoginWindow, TakesOnlyATicketTheSignInAskedFor) {
  const auto& pki = peers::game_service::TestPki::instance();
  PageServer server(Pages{}, pki.trusted_server());
  // Another site: the same host on another port is another origin.
  PageServer other(Pages{}, pki.trusted_server());
  const std::string sign_in = "https://localhost:" + std::to_string(server.port());
  const std::string elsewhere = "https://localhost:" + std::to_string(other.port());
  const std::string ticket = "http://localhost:0/?ST=";
  enum Trigger { Load, Click };
  struct Case {
    const char* name;
    Trigger trigger;
    std::string path;
    std::string taken;  // the ticket sent; empty: none, the login goes on
  } cases[] = {
      {"a frame of another site, clicked, moves the page later", Click,
       "/clicked-frame?" + elsewhere + "/robot?" + ticket + "robot", ""},
      {"the sign-in's redirector on to another site, which redirects", Load,
       "/script?" + sign_in + "/go?" + elsewhere + "/go?" + ticket + "through", ""},
      {"a form posted, answered 307 to another site, then 308", Load,
       "/form?" + sign_in + "/go307?" + elsewhere + "/go308?" + ticket + "posted", ""},
      {"a page reached by a link, through the sign-in's redirector", Load,
       "/script?" + elsewhere + "/script?" + sign_in + "/go?" + ticket + "open-redirect", ""},
      {"the sign-in's own redirector", Load, "/script?" + sign_in + "/go?" + ticket + "redirected", "redirected"},
      {"a frame of another site, clicked, opens the sign-in's redirector in a new window", Click,
       "/clicked-frame?" + elsewhere + "/popup?" + sign_in + "/go?" + ticket + "new-window", ""},
      {"a link clicked to a page of its own, whose script sends it", Click,
       "/link?" + sign_in + "/script?" + ticket + "own-page", "own-page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Attempt attempt = open_at(profile, sign_in + c.path);
    ASSERT_TRUE(attempt.login);
    if (c.trigger == Click) {
      ASSERT_TRUE(web_test::wait_until([&] { return *attempt.loads > 0; }));
      ASSERT_TRUE(click(attempt, "clicked"));
    }
    if (!c.taken.empty()) {
      ASSERT_TRUE(attempt.wait());
      EXPECT_EQ(attempt.outcome(), "ticket:" + c.taken);
      continue;
    }
    // The ticket address was reached and went nowhere.
    EXPECT_TRUE(web_test::wait_until([&] { return attempt.answered() || attempt.unloaded_at(ticket); }));
    EXPECT_FALSE(attempt.answered()) << attempt.outcome();
    EXPECT_TRUE(attempt.login->window()->isVisible());
  }
}

// Pages the user reaches by a link are not the sign-in's: one that fails to
// load leaves the login going, and none may take the window to a page
// without TLS; the sign-in's own pages may.
TEST_F(LoginWindow, PagesReachedByALinkNeitherEndTheLoginNorLeaveTls) {
  const auto& pki = peers::game_service::TestPki::instance();
  PageServer server(Pages{}, pki.trusted_server());
  PageServer other(Pages{}, pki.trusted_server());
  PageServer plain(Pages{});
  const std::string sign_in = "https://localhost:" + std::to_string(server.port());
  const std::string elsewhere = "https://localhost:" + std::to_string(other.port());
  std::uint16_t closed_port = 0;
  {
    PageServer gone(Pages{});
    closed_port = gone.port();
  }
  const std::string down = "https://localhost:" + std::to_string(closed_port) + "/help";
  {  // A help site that is down, reached by a click: its error shows, and
     // the user goes back to the sign-in.
    Attempt attempt = open_at(profile, sign_in + "/link?" + down);
    ASSERT_TRUE(web_test::wait_until([&] { return *attempt.loads > 0; }));
    ASSERT_TRUE(click(attempt, "clicked"));
    ASSERT_TRUE(web_test::wait_until([&] { return attempt.answered() || attempt.unloaded_at(down); }));
    EXPECT_FALSE(attempt.answered()) << attempt.outcome();
    attempt.page()->triggerAction(QWebEnginePage::Back);
    EXPECT_TRUE(web_test::wait_until([&] { return attempt.page()->title() == "link"; }));
    EXPECT_FALSE(attempt.answered());
  }
  const std::string landing = plain.origin() + "/landing";
  const auto landed = [&] {
    const auto requests = plain.requests();
    return std::count_if(requests.begin(), requests.end(), [](const Request& r) { return r.path == "/landing"; });
  };
  struct Case {
    const char* name;
    std::string path;
    bool goes;
  } cases[] = {
      {"a page reached by a link moves the page to http", "/script?" + elsewhere + "/script?" + landing, false},
      {"a page reached by a link redirects to http", "/script?" + elsewhere + "/go?" + landing, false},
      {"the sign-in's own page moves to http", "/script?" + landing, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = landed();
    Attempt attempt = open_at(profile, sign_in + c.path);
    ASSERT_TRUE(
        web_test::wait_until([&] { return attempt.answered() || attempt.unloaded_at(landing) || landed() > before; }));
    EXPECT_EQ(landed() > before, c.goes);
    EXPECT_FALSE(attempt.answered()) << attempt.outcome();
  }
}

TEST_F(LoginWindow, EndsALoginOnceWhateverEndsIt) {
  PageServer server(Pages{{"http://localhost:0/?ST=first"}}, peers::game_service::TestPki::instance().trusted_server());
  const std::string origin = "https://localhost:" + std::to_string(server.port());

  {  // Closing the window before any result cancels the login.
    Attempt attempt = open_at(profile, origin + "/start");
    attempt.login->window()->close();
    ASSERT_TRUE(attempt.wait());
    EXPECT_EQ(attempt.outcome(), "error:Battle.net authentication was cancelled");
  }
  {  // After the ticket, a second ticket address is still cancelled and
     // dropped, and closing the window sends nothing more.
    Attempt attempt = open_at(profile, origin + "/case/0");
    ASSERT_TRUE(attempt.wait());
    EXPECT_EQ(attempt.outcome(), "ticket:first");
    EXPECT_TRUE(attempt.login->try_capture_ticket("http://localhost:0/?ST=second"));
    EXPECT_FALSE(attempt.login->decide_policy_for_navigation(QUrl("http://localhost:0/?ST=second"),
                                                             app::web_auth::NavigationStart::Redirect, true));
    attempt.login->window()->close();
    EXPECT_EQ(attempt.outcome(), "closed");
  }
  {  // A page that cannot load fails the login with its code and
     // description, once.
    std::uint16_t closed_port = 0;
    {
      PageServer gone(Pages{});
      closed_port = gone.port();
    }
    Attempt attempt = open_at(profile, "https://localhost:" + std::to_string(closed_port) + "/start");
    ASSERT_TRUE(attempt.wait());
    EXPECT_EQ(attempt.outcome(), "error:Battle.net authentication page failed (-102): net::ERR_CONNECTION_REFUSED");
    EXPECT_FALSE(attempt.login->window()->isVisible());
    attempt.login->fail_with_error(-105, "later");
    attempt.login->web_content_process_did_terminate();
    EXPECT_EQ(attempt.outcome(), "closed");
  }
  {  // A cancelled load and an HTTP error page leave the login pending; so
     // does a failed load whose address is a ticket address: its ticket was
     // taken, or refused, when it was asked for.
    Attempt attempt = open_at(profile, origin + "/hold");
    ASSERT_TRUE(
        web_test::wait_until([&] { return !server.requests().empty() && server.requests().back().path == "/hold"; }));
    attempt.page()->triggerAction(QWebEnginePage::Stop);
    attempt.login->did_fail_navigation(QUrl(QString::fromStdString(origin + "/hold")), app::web_auth::kCancelledLoad,
                                       "net::ERR_ABORTED");
    attempt.page()->load(QUrl(QString::fromStdString(origin + "/missing")));
    ASSERT_TRUE(web_test::wait_until([&] { return attempt.page()->title() == "missing"; }));
    EXPECT_FALSE(attempt.answered());
    attempt.login->did_fail_navigation(QUrl("http://localhost:0/?ST=from-the-failing-address"), -102,
                                       "net::ERR_CONNECTION_REFUSED");
    EXPECT_FALSE(attempt.answered());
  }
  {  // The page's process ends.
    Attempt attempt = open_at(profile, origin + "/start");
    ASSERT_TRUE(web_test::wait_until([&] { return attempt.page()->title() == "start"; }));
    attempt.page()->load(QUrl("chrome://crash"));
    ASSERT_TRUE(attempt.wait());
    EXPECT_EQ(attempt.outcome(), "error:Battle.net's authentication page stopped responding");
  }
  {  // A controller released while pending closes the reply unanswered.
    Attempt attempt = open_at(profile, origin + "/start");
    attempt.login.reset();
    EXPECT_EQ(attempt.outcome(), "closed");
  }
  {  // The owner's close answers a pending login and closes the window.
    Attempt attempt = open_at(profile, origin + "/start");
    attempt.login->close();
    EXPECT_FALSE(attempt.login->window()->isVisible());
    EXPECT_EQ(attempt.outcome(), "error:Battle.net authentication was cancelled");
  }
}

TEST_F(LoginWindow, RefusesAnAddressItCannotLoadWithoutOpeningAWindow) {
  const int windows = QApplication::topLevelWidgets().size();
  for (const char* url :
       {"not a url", "http://eu.login.example.test/login", "https://", "https://eu.login.example.test:99999/"}) {
    SCOPED_TRACE(url);
    Attempt attempt = open_at(profile, url);
    EXPECT_EQ(attempt.login, nullptr);
    EXPECT_EQ(attempt.outcome(), "error:Battle.net returned an unexpected authentication URL");
  }
  EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
  EXPECT_FALSE(profile.created());
}

TEST_F(LoginWindow, OpensANewWindowsAddressInItselfUnlessItIsATicketAddress) {
  PageServer server(Pages{}, peers::game_service::TestPki::instance().trusted_server());
  const std::string origin = "https://localhost:" + std::to_string(server.port());
  {
    Attempt attempt = open_at(profile, origin + "/popup?/landing");
    ASSERT_TRUE(web_test::wait_until([&] { return *attempt.loads > 0; }));
    ASSERT_TRUE(click(attempt, "landing"));
    ASSERT_TRUE(web_test::wait_until([&] { return attempt.page()->title() == "landing"; }));
  }
  {  // A frame can open a new window too: that is no way to hand a ticket.
    Attempt attempt = open_at(profile, origin + "/popup?http://localhost:0/?ST=from-a-new-window");
    ASSERT_TRUE(web_test::wait_until([&] { return *attempt.loads > 0; }));
    ASSERT_TRUE(click(attempt, "clicked"));
    // The page stays; the login stays pending (waited for by a later load).
    attempt.page()->runJavaScript("setTimeout(function(){ document.title = 'still here'; }, 300)");
    ASSERT_TRUE(web_test::wait_until([&] { return attempt.page()->title() == "still here"; }));
    EXPECT_FALSE(attempt.answered());
  }
}

// What may replace the sign-in page, and which ticket counts, when a page
// asks for a new window: a frame of another site, without a click, opens
// nothing; a link the user clicks opens in the window itself when it leads
// to an https page; and only a navigation the sign-in's own pages sent hands
// over a ticket.
TEST_F(LoginWindow, OpensOnlyLinksTheUserClicksAndTakesOnlyTheSignInsTicket) {
  const auto& pki = peers::game_service::TestPki::instance();
  PageServer server(Pages{{"http://localhost:0/?ST=from-the-sign-in"}}, pki.trusted_server());
  // Another site: the same host on another port is another origin.
  PageServer other(Pages{{"http://localhost:0/?ST=from-another-site"}}, pki.trusted_server());
  PageServer plain(Pages{});
  const std::string sign_in = "https://localhost:" + std::to_string(server.port());
  const std::string elsewhere = "https://localhost:" + std::to_string(other.port());
  const std::string data_page =
      "data:text/html,%3Cscript%3Elocation%3D%27http://localhost:0/%3FST%3Dfrom-a-data-page%27%3C/script%3E";
  enum Trigger { FrameScript, Click, FrameClick };
  enum End { Stays, Opens, Ticket };
  struct Case {
    const char* name;
    Trigger trigger;
    std::string target;
    End end;
    std::string outcome = "";             // the title opened, or the ticket
    const PageServer* visited = nullptr;  // where the opened navigation goes first
  } cases[] = {
      {"a frame opens a data: page", FrameScript, data_page, Stays},
      // "/case/0" of the frame's own site redirects to the ticket address.
      {"a frame opens a redirect to the ticket", FrameScript, "/case/0", Stays},
      {"a frame opens an http page", FrameScript, plain.origin() + "/landing", Stays},
      {"a frame opens an https page", FrameScript, elsewhere + "/landing", Stays},
      {"a link to a data: page", Click, data_page, Stays},
      {"a link to an http page", Click, plain.origin() + "/landing", Stays},
      {"a link to another site that redirects to the ticket", Click, elsewhere + "/case/0", Stays, "", &other},
      {"a link to a page", Click, "/landing", Opens, "landing"},
      {"a link to the sign-in's page that redirects to the ticket", Click, "/case/0", Ticket, "from-the-sign-in"},
      {"a link in a frame of another site to a page", FrameClick, elsewhere + "/landing", Opens, "landing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.trigger == FrameScript  ? "/framed"
                             : c.trigger == FrameClick ? "/clicked-frame"
                                                       : "/popup";
    const std::string query = c.trigger == FrameScript  ? elsewhere + "/opener?" + c.target
                              : c.trigger == FrameClick ? elsewhere + "/popup?" + c.target
                                                        : c.target;
    Attempt attempt = open_at(profile, sign_in + path + "?" + query);
    ASSERT_TRUE(attempt.login);
    // The window deals with a request in its own handler, which runs before
    // this one; a page script's answer comes back only after any load that
    // handler began has started.
    auto started = std::make_shared<int>(0);
    auto asked = std::make_shared<int>(0);
    auto settled = std::make_shared<bool>(false);
    QWebEnginePage* page = attempt.page();
    QObject::connect(page, &QWebEnginePage::loadStarted, page, [started] { ++*started; });
    QObject::connect(page, &QWebEnginePage::newWindowRequested, page, [=](QWebEngineNewWindowRequest&) {
      ++*asked;
      page->runJavaScript("0", [settled](const QVariant&) { *settled = true; });
    });
    ASSERT_TRUE(web_test::wait_until([&] { return *attempt.loads > 0; }));
    if (c.trigger != FrameScript) {
      ASSERT_TRUE(click(attempt, c.end == Opens ? c.outcome.c_str() : "clicked"));
    }
    if (c.end == Opens) {
      EXPECT_TRUE(web_test::wait_until([&] { return page->title() == QString::fromStdString(c.outcome); }));
      EXPECT_FALSE(attempt.answered());
      continue;
    }
    if (c.end == Ticket) {
      ASSERT_TRUE(attempt.wait());
      EXPECT_EQ(attempt.outcome(), "ticket:" + c.outcome);
      continue;
    }
    // The request was dealt with, and what it opened (if anything) went no
    // further than its first server: the sign-in page stays, and no load
    // but its own (and the one refused at its redirect) began.
    const QString marker = c.trigger == FrameScript ? "opened" : "clicked";
    const auto visited = [&] {
      if (c.visited == nullptr) return true;
      const auto requests = c.visited->requests();
      return !requests.empty() && requests.back().path == "/case/0";
    };
    EXPECT_TRUE(web_test::wait_until([&] {
      return attempt.answered() ||
             (*asked > 0 && *settled && page->title() == marker && visited() && !page->isLoading());
    }));
    EXPECT_FALSE(attempt.answered()) << attempt.outcome();
    EXPECT_EQ(page->url().adjusted(QUrl::RemoveQuery), QUrl(QString::fromStdString(sign_in + path)));
    EXPECT_EQ(page->title(), marker);
    EXPECT_EQ(*started, c.visited == nullptr ? 1 : 2);
  }
}

TEST_F(LoginWindow, TrustsNoOtherCertificate) {
  const auto& pki = peers::game_service::TestPki::instance();
  struct Case {
    peers::game_service::KeyPair pair;
    int code;
  } cases[] = {
      {pki.other_authority_server(), -202},  // an authority nobody trusts
      {pki.other_host_server(), -202},       // the test authority, for another name: refused here
  };
  for (const auto& c : cases) {
    PageServer server(Pages{}, c.pair);
    Attempt attempt = open_at(profile, "https://localhost:" + std::to_string(server.port()) + "/start");
    ASSERT_TRUE(attempt.wait());
    const std::string outcome = attempt.outcome();
    EXPECT_TRUE(outcome.starts_with("error:Battle.net authentication page failed (" + std::to_string(c.code) + "): "))
        << outcome;
    EXPECT_TRUE(server.requests().empty());
  }
}

TEST_F(LoginWindow, KeepsItsSiteDataAcrossLoginsUntilCleared) {
  EXPECT_FALSE(profile.created());
  // A profile not made in this run leaves its folders on disk: they go.
  // Tried before any engine runs here: one released later may still write
  // its files back for a while, which the marker's removal takes care of.
  {
    LoginProfile next_run;
    ASSERT_TRUE(QDir().mkpath(LoginProfile::storage_path() + "/Local Storage"));
    next_run.clear_site_data();
    EXPECT_FALSE(QDir(LoginProfile::storage_path()).exists());
    EXPECT_FALSE(next_run.created());
  }
  PageServer server(Pages{}, peers::game_service::TestPki::instance().trusted_server());
  const std::string origin = "https://localhost:" + std::to_string(server.port());
  const auto visit = [&](const std::string& path, const QString& title) {
    Attempt attempt = open_at(profile, origin + path);
    EXPECT_TRUE(web_test::wait_until([&] { return attempt.page()->title() == title; }))
        << attempt.page()->title().toStdString();
    return server.requests().back().cookie;
  };
  visit("/set", "set");
  EXPECT_TRUE(profile.created());
  EXPECT_EQ(visit("/get", "storage:kept"), "login=kept");
  EXPECT_TRUE(QDir(LoginProfile::storage_path()).exists());

  profile.clear_site_data();
  EXPECT_FALSE(profile.created());
  EXPECT_EQ(visit("/get", "storage:null"), "");
}

TEST_F(LoginWindow, SignsInOnTheLocalServicesLoginPage) {
  PageServer server(peers::web::login_page("ST-local-ticket"),
                    peers::game_service::TestPki::instance().issue(std::string("DNS:") + peers::web::kLoginHost));
  Attempt attempt = open_at(profile, peers::web::login_page_address(server.port()));
  ASSERT_TRUE(web_test::wait_until([&] { return attempt.page()->title().startsWith("Sign in"); }));
  attempt.page()->runJavaScript(
      "document.getElementById('password').value = 'secret'; document.getElementById('sign-in').click();");
  ASSERT_TRUE(attempt.wait());
  EXPECT_EQ(attempt.outcome(), "ticket:ST-local-ticket");
  const auto requests = server.requests();
  EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const Request& r) {
    return r.method == "POST" && r.path == "/login" && r.body.find("password=secret") != std::string::npos;
  }));
}

}  // namespace
