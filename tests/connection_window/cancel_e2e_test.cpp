// Cancelling a slow sign-in, and quitting during one, end to end: the real
// window and its network thread against the local service's servers with
// their slow sign-in switch on. The network thread's events reach the window
// one at a time, so the test reads what the window shows after each of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "connection_app.hpp"
#include "live_start.hpp"

namespace {

using namespace std::chrono_literals;
using app::connection::ConnectionStage;
using app::desktop::OverlayKind;
using connection_test::Services;
using connection_test::Start;
using desktop_test::spin_until;

struct Watched {
  Start& start;
  app::desktop::AppDelegateState& state() { return start.delegate->state(); }
  app::desktop::ChatWindowModel& model() { return start.delegate->model(); }
  app::desktop::ConnectionController& connection() { return start.delegate->connection(); }
  std::string title() { return connection().connection_title->text().toStdString(); }
  std::string button() { return connection().connection_button->title().toStdString(); }
  void press() { start.delegate->connection().press_overlay_button(); }
  // Relays events until one reads `last`; after each, `check` sees it.
  // False when it does not come in time.
  template <class Check>
  bool relay_until(const std::string& last, Check check) {
    bool seen = false;
    const bool done = spin_until(
        [&] {
          if (seen) return true;
          while (auto kind = start.relay_one()) {
            check(*kind);
            if (*kind == last) {
              seen = true;
              return true;
            }
          }
          return false;
        },
        3000);
    return done && seen;
  }
  bool relay_until(const std::string& last) {
    return relay_until(last, [](const std::string&) {});
  }
};

TEST(CancelEndToEnd, RECONNECTDuringACancelledSlowSignInShowsTheNewConnectionAtOnce) {
  connection_test::prepare();
  Services services(peers::default_world(), {.web_challenge = false, .slow = 1000ms});
  Start start(services, true);
  Watched w{start};
  ASSERT_TRUE(w.relay_until("stage 1"));
  EXPECT_EQ(w.title(), "SIGNING IN");

  w.press();  // CANCEL
  EXPECT_EQ(w.title(), "NOT CONNECTED");
  w.press();  // RECONNECT, while the first session still signs in
  EXPECT_EQ(w.title(), "GETTING READY");
  EXPECT_EQ(w.button(), "CANCEL");

  // The first session runs on to its connected loop, reads its Disconnect
  // and ends; the new connection is queued behind it and shows throughout.
  std::vector<std::string> first;
  ASSERT_TRUE(w.relay_until("stage 0", [&](const std::string& kind) {
    first.push_back(kind);
    EXPECT_EQ(w.title(), "GETTING READY") << "after " << kind;
  }));
  EXPECT_NE(std::find(first.begin(), first.end(), "stage 5"), first.end()) << "it was connected when it ended";
  ASSERT_TRUE(w.relay_until("stage 1"));
  EXPECT_EQ(w.title(), "SIGNING IN");

  // The new session is nobody's cancel.
  ASSERT_TRUE(w.relay_until("stage 5"));
  EXPECT_EQ(w.title(), "CONNECTED");
  EXPECT_TRUE(services.chat.wait_for_ended(1, 10s));
  EXPECT_EQ(services.chat.sessions_started(), 2);
}

TEST(CancelEndToEnd, CANCELThenRECONNECTThenCANCELDuringASlowSignInEndsBothQuietly) {
  connection_test::prepare();
  Services services(peers::default_world(), {.web_challenge = false, .slow = 1000ms});
  Start start(services, true);
  Watched w{start};
  ASSERT_TRUE(w.relay_until("stage 1"));
  w.press();  // CANCEL
  w.press();  // RECONNECT
  w.press();  // CANCEL, all while the first session still signs in
  EXPECT_EQ(w.title(), "NOT CONNECTED");

  // Disconnect, Connect, Disconnect: each session reaches its connected
  // loop, reads its own Disconnect and ends. Nothing says CONNECTED or
  // that a connection was lost.
  for (int session = 1; session <= 2; ++session) {
    SCOPED_TRACE(session);
    std::vector<std::string> seen;
    ASSERT_TRUE(w.relay_until("stage 0", [&](const std::string& kind) {
      seen.push_back(kind);
      EXPECT_EQ(w.title(), "NOT CONNECTED") << "after " << kind;
      EXPECT_FALSE(w.connection().disconnect_warning_shown()) << "after " << kind;
    }));
    EXPECT_NE(std::find(seen.begin(), seen.end(), "stage 5"), seen.end()) << "it was connected when it ended";
  }
  desktop_test::settle();
  EXPECT_FALSE(w.connection().disconnect_warning_shown());
  EXPECT_EQ(w.button(), "RECONNECT");
  EXPECT_TRUE(services.chat.wait_for_ended(2, 10s));
  EXPECT_EQ(services.chat.sessions_started(), 2);
}

TEST(CancelEndToEnd, ALoginPageAskedForAfterCANCELNeverOpens) {
  connection_test::prepare();
  Services services(peers::default_world(), {.web_challenge = true, .slow = 1000ms});
  Start start(services, true);
  Watched w{start};
  ASSERT_TRUE(w.relay_until("stage 1"));
  w.press();  // CANCEL before the service has asked for the web login
  EXPECT_EQ(w.title(), "NOT CONNECTED");

  std::vector<std::string> seen;
  ASSERT_TRUE(w.relay_until("stage 0", [&](const std::string& kind) {
    seen.push_back(kind);
    EXPECT_EQ(start.login(), nullptr) << "after " << kind;
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"web login", "failure", "stage 0"}));
  EXPECT_EQ(w.title(), "NOT CONNECTED");
  EXPECT_FALSE(w.connection().error_shown());
  EXPECT_TRUE(services.page->requests().empty()) << "the sign-in page was never loaded";
}

// Quitting while the service holds the sign-in's step: what the program
// does once its event loop has returned (the login answered as cancelled,
// the window's command sender gone) ends the network thread at once, the
// step given up rather than waited out, while the service still holds it.
TEST(CancelEndToEnd, QuittingDuringASlowSignInEndsTheNetworkThreadWhileTheServiceHoldsTheStep) {
  connection_test::prepare();
  // Longer than any run of the test: the service never answers it.
  Services services(peers::default_world(), {.web_challenge = false, .slow = 600s});
  Start start(services, true);
  Watched w{start};
  ASSERT_TRUE(w.relay_until("stage 1"));
  ASSERT_TRUE(spin_until([&] { return services.game->observed().pauses_begun == 1; }, 3000)) << "the step is held";

  start.delegate->web_login().close_web_login();
  { [[maybe_unused]] auto gone = std::move(w.state().commands); }
  std::vector<std::string> failures;
  const bool ended = spin_until(
      [&] {
        for (;;) {
          auto event = start.network_events.try_recv();
          if (!event) return event.error() == app::connection::TryRecvError::Disconnected;
          if (const auto* failure = event->as<app::connection::ClientEvent::Failure>())
            failures.push_back(failure->text);
        }
      },
      3000);
  ASSERT_TRUE(ended) << "the network thread goes on";
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("abandoned"), std::string::npos) << "the step was waited out: " << failures[0];
  // The client's going is what ended the service's step.
  EXPECT_TRUE(spin_until([&] { return services.game->observed().pauses_cut_short == 1; }, 3000));
}

}  // namespace
