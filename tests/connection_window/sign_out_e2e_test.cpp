// Signing out while the session ends on its own: the real window and its
// network thread, with a session that comes up and then dies just before
// the thread takes the sign-out, and the saved sign-in in a temporary home.
// The thread's events reach the window one at a time, so the test reads
// what the window shows after each of them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "connection_app.hpp"
#include "live_start.hpp"
#include "temp_home.hpp"

namespace {

using app::connection::ClientEvent;
using app::connection::ConnectionStage;
using connection_test::Start;

// A session that comes up and, once `die` is released, ends with a
// connection error without reading a command: the sign-out asked meanwhile
// is left to the idle thread.
app::connection::SessionRunner dying_session(std::shared_future<void> die) {
  return [die](app::connection::CommandReceiver&, app::connection::EventSender& events, bool,
               std::vector<chat::ChatChannel>) -> error::Result<void> {
    for (const ConnectionStage stage :
         {ConnectionStage::SigningIn, ConnectionStage::FindingGame, ConnectionStage::Connecting,
          ConnectionStage::JoiningChat, ConnectionStage::Connected})
      app::connection::send_event(events, ClientEvent::Stage{stage});
    die.wait();
    return error::fail(error::Error::transport("connection reset by peer"));
  };
}

TEST(SignOutEndToEnd, ASessionEndingJustBeforeTheSignOutIsNoSignOutFailure) {
  struct Case {
    const char* what;
    bool removable;  // the saved sign-in can be removed
    std::string title;
  };
  const Case cases[] = {
      {"removed: signed out", true, "SIGNED OUT"},
      {"the saved sign-in stays: the sign-out's own failure", false, "COULDN\u2019T SIGN OUT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    connection_test::prepare();
    chat_test::TempHome home;
    std::filesystem::create_directories(home.folder());
    if (c.removable) {
      std::ofstream(home.file()) << "credentials";
    } else {
      // A folder where the file belongs cannot be unlinked.
      std::filesystem::create_directories(home.file() / "stuck");
    }
    std::promise<void> die;
    Start start(dying_session(die.get_future().share()), true);
    auto& connection = start.delegate->connection();
    const auto title = [&] { return connection.connection_title->text().toStdString(); };
    // (spin_until asks once more at its end: what was seen is kept.)
    bool up = false;
    ASSERT_TRUE(desktop_test::spin_until(
        [&] {
          while (!up && start.relay_one()) up = start.delegate->model().stage() == ConnectionStage::Connected;
          return up;
        },
        3000));

    start.delegate->account_menu().sign_out();
    EXPECT_EQ(title(), "SIGNING OUT");
    die.set_value();
    // The session's failure and its end, then the sign-out's answer.
    std::vector<std::string> kinds;
    const std::size_t expected = c.removable ? 3 : 4;
    ASSERT_TRUE(desktop_test::spin_until(
        [&] {
          while (auto kind = start.relay_one()) {
            kinds.push_back(*kind);
            if (kinds.size() <= 2) {
              EXPECT_EQ(title(), "SIGNING OUT") << "after " << *kind << ": the sign-out has not answered yet";
            }
          }
          return kinds.size() >= expected;
        },
        5000))
        << kinds.size() << " events";
    EXPECT_EQ(kinds.front(), "failure");
    EXPECT_EQ(title(), c.title);
    EXPECT_EQ(std::filesystem::exists(home.file()), !c.removable);
    if (!c.removable) {
      EXPECT_NE(connection.connection_detail->text().toStdString().find("credential cache delete failed"),
                std::string::npos)
          << connection.connection_detail->text().toStdString();
    }
  }
}

}  // namespace
