// The web login through the event pump: the network thread's own request
// (on a thread of its own) opens the login window on a real web engine
// page; a newer request, stages 0 and 2 and CANCEL close it, answering a
// login still waiting as cancelled; an address the web view cannot load is
// answered at once without a window.

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <list>
#include <string>

#include "app/connection/web_login_request.hpp"
#include "app/web_auth/web_authenticator.hpp"
#include "connecting.hpp"
#include "page_server.hpp"
#include "test_pki.hpp"

namespace {

using app::connection::ClientCommand;
using app::connection::ConnectionStage;
using app::connection::WebLoginResult;
using connection_test::Connecting;
using desktop_test::settle;
using desktop_test::spin_until;
using peers::web::PageServer;
using peers::web::Request;
using peers::web::Response;

Response pages(const Request& request) {
  if (request.path == "/ticket") return peers::web::redirect("http://localhost:0/?ST=ST-pumped");
  return peers::web::page("sign in", "login");
}

struct Login : Connecting {
  PageServer server{pages, peers::game_service::TestPki::instance().trusted_server()};
  // The requests' threads, joined (by their futures) once nothing waits.
  std::list<std::future<WebLoginResult>> requests;

  ~Login() {
    // A request still waiting is released: its reply closes.
    delegate->web_login().close_web_login();
    *state().events.borrow_mut() = {};
  }

  // The network thread's request for a web login of `path` on the page
  // server, or of a whole `url`.
  std::future<WebLoginResult>& ask(const std::string& path, std::string url = "") {
    if (url.empty()) url = "https://localhost:" + std::to_string(server.port()) + path;
    app::connection::EventSender events = network.events;
    return requests.emplace_back(std::async(std::launch::async, [events, url]() mutable {
      return app::connection::request_web_login(events, {url, "localhost"});
    }));
  }
  app::web_auth::WebAuthenticator* login() {
    return dynamic_cast<app::web_auth::WebAuthenticator*>(delegate->web_login().login());
  }
  // Runs the pump until a login other than the one open before has its
  // window open. The one before is followed by a guarded pointer: once it
  // is gone, the next may be made at its very address.
  QPointer<QWidget> window_opens() {
    const QPointer<app::web_auth::WebAuthenticator> before = login();
    const bool none_before = before.isNull();
    EXPECT_TRUE(spin_until(
        [&] {
          delegate->pump().tick();
          const bool other = login() && (none_before || before.isNull() || login() != before.data());
          return other && login()->window() && login()->window()->isVisible();
        },
        3000));
    return login() ? QPointer<QWidget>(login()->window()) : QPointer<QWidget>();
  }
  // Runs the pump until the request is answered; its error text or
  // "ticket:{}".
  std::string answer(std::future<WebLoginResult>& asked) {
    const bool done = spin_until(
        [&] {
          delegate->pump().tick();
          return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        },
        3000);
    if (!done) return "no answer";
    WebLoginResult result = asked.get();
    if (!result) return std::string(result.error().text());
    const auto bytes = result->expose();
    return "ticket:" + std::string(bytes.begin(), bytes.end());
  }
};

constexpr const char* kCancelled = "Battle.net authentication was cancelled";

TEST(WebLoginPump, ANewerLoginAndStagesZeroAndTwoCloseTheWindow) {
  Login w;
  w.stage(ConnectionStage::SigningIn);
  auto& first = w.ask("/login");
  QPointer<QWidget> first_window = w.window_opens();
  ASSERT_TRUE(first_window);
  EXPECT_EQ(first_window->windowTitle(), "Valtrice — Battle.net Authentication");

  // A second request: the first is answered and its window goes first.
  auto& second = w.ask("/login");
  QPointer<QWidget> second_window = w.window_opens();
  EXPECT_EQ(w.answer(first), kCancelled);
  EXPECT_FALSE(first_window);
  ASSERT_TRUE(second_window);

  // Stage 2 ends the login.
  w.stage(ConnectionStage::FindingGame);
  EXPECT_EQ(w.answer(second), kCancelled);
  EXPECT_FALSE(second_window);
  EXPECT_EQ(w.login(), nullptr);

  // Stage 0 too.
  auto& third = w.ask("/login");
  QPointer<QWidget> third_window = w.window_opens();
  w.stage(ConnectionStage::Offline);
  EXPECT_EQ(w.answer(third), kCancelled);
  EXPECT_FALSE(third_window);
}

TEST(WebLoginPump, CANCELAnswersTheOpenPageAndGoesOffline) {
  Login w;
  w.stage(ConnectionStage::SigningIn);
  auto& asked = w.ask("/login");
  QPointer<QWidget> window = w.window_opens();
  ASSERT_TRUE(window);
  w.delegate->connection().press_overlay_button();
  EXPECT_EQ(w.answer(asked), kCancelled);
  EXPECT_FALSE(window);
  const auto sent = w.commands();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].as<ClientCommand::Disconnect>());
  EXPECT_EQ(w.title(), "NOT CONNECTED");
}

TEST(WebLoginPump, ALoginAskedForAfterCANCELIsAnsweredAsCancelledAndOpensNothing) {
  Login w;
  w.stage(ConnectionStage::SigningIn);
  w.delegate->connection().press_overlay_button();
  // The session's request was on its way when the user cancelled.
  auto& late = w.ask("/login");
  EXPECT_EQ(w.answer(late), kCancelled);
  EXPECT_EQ(w.login(), nullptr);
  EXPECT_EQ(w.title(), "NOT CONNECTED");

  // RECONNECT: the called-off session ends, the next one's login opens.
  w.delegate->connection().press_overlay_button();
  w.stages({ConnectionStage::Offline, ConnectionStage::SigningIn});
  auto& next = w.ask("/login");
  QPointer<QWidget> window = w.window_opens();
  ASSERT_TRUE(window);
  w.stage(ConnectionStage::FindingGame);
  EXPECT_EQ(w.answer(next), kCancelled);
}

TEST(WebLoginPump, TheListsStandUntilTheSignInIsKnownToBeAnotherOnesOrAnyones) {
  Login w;
  const app::connection::SignedInAccount ann_s_user{0x0200000000000001, 7};
  w.stage(ConnectionStage::SigningIn);
  w.events(app::connection::ClientEvent::Stage{ConnectionStage::FindingGame, ann_s_user});
  w.stage(ConnectionStage::Connected);
  chat::ChatFriend ann{.name = "Ann#1",
                       .full_name = std::nullopt,
                       .note = std::nullopt,
                       .target = chat::WhisperTarget::Account{1},
                       .avatar = std::nullopt,
                       .presence_state = chat::PresenceState::Available};
  w.events(app::connection::ClientEvent::Chat{chat::ChatEvent::Friends{{ann}}});
  ASSERT_EQ(w.social().friends_online_badge->text(), "1");
  // The same account again, from the stored sign-in: her list stands until
  // the new session's comes.
  w.stages({ConnectionStage::Offline, ConnectionStage::SigningIn});
  w.events(app::connection::ClientEvent::Stage{ConnectionStage::FindingGame, ann_s_user});
  EXPECT_EQ(w.delegate->social_model().friends().size(), 1u);
  EXPECT_EQ(w.social().friends_online_badge->text(), "1");
  // The login page may sign in anyone, but nobody is known to have signed
  // in yet, whether or not the page can open.
  w.stages({ConnectionStage::Offline, ConnectionStage::SigningIn});
  auto& asked = w.ask("", "not a url");
  EXPECT_EQ(w.answer(asked), "Battle.net returned an unexpected authentication URL");
  EXPECT_EQ(w.delegate->social_model().friends().size(), 1u);
  // Signed in on the page, and the service names nobody: it may be anyone,
  // and nothing of the last account waits for them.
  w.stage(ConnectionStage::FindingGame);
  EXPECT_TRUE(w.delegate->social_model().friends().empty());
  EXPECT_TRUE(w.delegate->social_model().blocked_accounts().empty());
  EXPECT_EQ(w.social().friends_online_badge->text(), "0");
}

TEST(WebLoginPump, TheTicketGoesBackAndAnUnloadableAddressOpensNoWindow) {
  Login w;
  w.stage(ConnectionStage::SigningIn);
  auto& asked = w.ask("/ticket");
  EXPECT_EQ(w.answer(asked), "ticket:ST-pumped");
  ASSERT_NE(w.login(), nullptr);
  EXPECT_FALSE(w.login()->window()->isVisible()) << "ordered out, kept until its owner closes it";
  w.stage(ConnectionStage::FindingGame);
  EXPECT_EQ(w.login(), nullptr);

  auto& refused = w.ask("", "not a url");
  EXPECT_EQ(w.answer(refused), "Battle.net returned an unexpected authentication URL");
  EXPECT_EQ(w.login(), nullptr);
}

}  // namespace
