// The idle network thread with a scripted session in place of the real one:
// how it ends, what it reports for sessions and sign-outs, and what it
// ignores; and a real session's start-up that a quit need not wait for.
// Each test ends only once the thread has released its ends, so no thread
// outlives the HOME a test set.

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/connection/network_thread.hpp"
#include "app/connection/session.hpp"
#include "peer_keys.hpp"
#include "temp_home.hpp"
#include "test_schema.hpp"

namespace {

using app::connection::ClientCommand;
using app::connection::ClientEvent;
using app::connection::ConnectionStage;
using app::connection::EventReceiver;

// Events in a comparable form: "stage 0", "failure: ...", "notice: ...".
std::string describe(const ClientEvent& event) {
  if (const auto* stage = event.as<ClientEvent::Stage>()) {
    return "stage " + std::to_string(static_cast<int>(stage->stage));
  }
  if (const auto* failure = event.as<ClientEvent::Failure>())
    return (failure->sign_out ? "sign-out failure: " : "failure: ") + failure->text;
  if (const auto* notice = event.as<ClientEvent::Notice>()) return "notice: " + notice->text;
  if (const auto* chat_event = event.as<ClientEvent::Chat>()) {
    if (const auto* line = chat_event->event.as<chat::ChatEvent::Whisper>())
      return "whisper to " + line->partner.name + ": " + line->text;
    if (const auto* failed = chat_event->event.as<chat::ChatEvent::WhisperFailed>())
      return "whisper to " + failed->partner.name + " failed: " + failed->reason;
  }
  return "other";
}

// Every event until the thread has released the event sender.
std::vector<std::string> events_until_closed(EventReceiver& events) {
  std::vector<std::string> out;
  while (auto event = events.recv()) out.push_back(describe(*event));
  return out;
}

ClientCommand connect() { return ClientCommand::Connect{{}, false}; }

// A session that reports its thread's name and the fresh-login flag as a
// notice, then fails with the text it was made with (or succeeds with stage
// 0 when the text is empty).
app::connection::SessionRunner scripted_session(std::string failure) {
  return [failure](app::connection::CommandReceiver&, app::connection::EventSender& events, bool fresh_login,
                   std::vector<chat::ChatChannel>) -> error::Result<void> {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    app::connection::send_event(events, ClientEvent::Notice{std::string(name) + (fresh_login ? " fresh" : "")});
    if (failure.empty()) {
      app::connection::send_event(events, ClientEvent::Stage{ConnectionStage::Offline});
      return {};
    }
    return error::fail(error::Error::transport(failure));
  };
}

TEST(NetworkThread, ShutdownEndsTheThreadAndLaterCommandsComeBack) {
  auto [commands, events] = app::connection::spawn_client(scripted_session(""));
  ASSERT_TRUE(commands.send(ClientCommand::Shutdown{}));
  EXPECT_TRUE(events_until_closed(events).empty());
  EXPECT_FALSE(commands.send(connect())) << "nobody takes commands any more";
}

TEST(NetworkThread, TheCommandSenderGoingAwayEndsTheThread) {
  auto [commands, events] = app::connection::spawn_client(scripted_session(""));
  ASSERT_TRUE(commands.send(ClientCommand::Connect{{}, true}));
  commands = {};
  EXPECT_EQ(events_until_closed(events), (std::vector<std::string>{"notice: zo2-network fresh", "stage 0"}))
      << "the queued command is still handled first";
}

TEST(NetworkThread, AFailedSessionIsReportedAndTheNextConnectStartsAfresh) {
  auto [commands, events] = app::connection::spawn_client(scripted_session("application closed"));
  ASSERT_TRUE(commands.send(connect()));
  ASSERT_TRUE(commands.send(connect()));
  ASSERT_TRUE(commands.send(ClientCommand::Shutdown{}));
  EXPECT_EQ(
      events_until_closed(events),
      (std::vector<std::string>{"notice: zo2-network", "failure: transport error: application closed", "stage 0",
                                "notice: zo2-network", "failure: transport error: application closed", "stage 0"}));
}

// Commands meant for a session that has ended mean nothing, but a whisper
// the user wrote is told failed where it was written, not lost.
TEST(NetworkThread, SessionCommandsWhileIdleAreDroppedButAWhisperIsToldFailed) {
  auto [commands, events] = app::connection::spawn_client(scripted_session(""));
  const ClientCommand idle_commands[] = {
      ClientCommand::Disconnect{},
      ClientCommand::JoinChannel{chat::ChatChannel::Public{1033}},
      ClientCommand::LeaveChannel{2},
      ClientCommand::SendMessage{"hello", 2},
      ClientCommand::SendWhisper{{chat::PartnerKey::Account{7}, "bob"}, " hi ", chat::WhisperTarget::Presence{7}},
      ClientCommand::AnswerGroupInvitation{7, true},
      ClientCommand::SearchGroups{"abc"},
  };
  for (const auto& command : idle_commands) ASSERT_TRUE(commands.send(command));
  ASSERT_TRUE(commands.send(ClientCommand::Shutdown{}));
  EXPECT_EQ(events_until_closed(events),
            (std::vector<std::string>{"whisper to bob: hi", "whisper to bob failed: the connection closed"}));
}

TEST(NetworkThread, SignOutDeletesTheCredentialFile) {
  chat_test::TempHome home;
  std::filesystem::create_directories(home.folder());
  std::ofstream(home.file()) << "credentials";

  auto [commands, events] = app::connection::spawn_client(scripted_session(""));
  ASSERT_TRUE(commands.send(ClientCommand::SignOut{}));
  ASSERT_TRUE(commands.send(ClientCommand::SignOut{}));  // nothing left to delete: no failure
  ASSERT_TRUE(commands.send(ClientCommand::Shutdown{}));
  EXPECT_EQ(events_until_closed(events), (std::vector<std::string>{"stage 0", "stage 0"}));
  EXPECT_FALSE(std::filesystem::exists(home.file()));
}

TEST(NetworkThread, ASignOutWithoutAHomeFolderReportsItsFailure) {
  chat_test::TempHome home;  // restores HOME afterwards
  ::unsetenv("HOME");
  auto [commands, events] = app::connection::spawn_client(scripted_session(""));
  ASSERT_TRUE(commands.send(ClientCommand::SignOut{}));
  ASSERT_TRUE(commands.send(ClientCommand::Shutdown{}));
  EXPECT_EQ(
      events_until_closed(events),
      (std::vector<std::string>{
          "sign-out failure: authentication error: could not locate the current user's home directory", "stage 0"}));
}

TEST(NetworkThread, QuittingDoesNotWaitForANameServiceThatNeverAnswers) {
  // A name service that answers only once the test is over.
  auto answer = std::make_shared<std::promise<void>>();
  const std::shared_future<void> answered = answer->get_future().share();
  auto asked = std::make_shared<std::atomic<int>>(0);
  app::connection::SessionOptions options;
  options.settings = peers::test_settings();
  options.settings.regional_host = "bgs.valtrice.invalid";
  app::connection::MetadataSearch search;
  search.build_metadata = native_test::generated_blob_path();
  options.metadata_search = search;
  options.resolver = [answered, asked](const std::string&,
                                       const std::string&) -> error::Result<std::vector<wire::ResolvedAddress>> {
    ++*asked;
    answered.wait();
    return error::fail(error::Error::transport("answered too late"));
  };
  auto [commands, events] = app::connection::spawn_client(app::connection::session_runner(options));
  ASSERT_TRUE(commands.send(connect()));
  auto first = events.recv();
  ASSERT_TRUE(first);
  EXPECT_EQ(describe(*first), "stage 1");
  for (int i = 0; i < 2000 && *asked == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(*asked, 1) << "the Game Service's name is being looked up";

  // The window quits: its command sender goes. The thread gives the look-up
  // up and ends, long before the step's 30-second deadline would end it.
  commands = {};
  bool ended = false;
  for (int i = 0; i < 1500 && !ended; ++i) {
    auto event = events.try_recv();
    ended = !event && event.error() == app::connection::TryRecvError::Disconnected;
    if (!ended && !event) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  answer->set_value();
  EXPECT_TRUE(ended) << "the network thread still waits for the name service";
}

}  // namespace
