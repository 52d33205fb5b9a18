// The window's side of the network thread's channels: commands it sends at
// the end of the program and the events its pump applies. The network side
// is the bare channel ends. (The web login through the pump is tested with
// the connection window.)

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <optional>
#include <string>

#include "app/desktop/model/chat_window_model.hpp"
#include "fixture.hpp"

namespace {

namespace conn = ::app::connection;
using conn::ClientCommand;
using conn::ClientEvent;
using conn::ConnectionStage;
using desktop_test::link_network;
using desktop_test::NetworkEnds;
using desktop_test::Window;

// True when no event waits for the window.
bool nothing_waiting(app::desktop::AppDelegateState& s) {
  // A false answer covers two cases: an event was there, and this call has now taken it, or the
  // channel gave an error other than Empty. Tests therefore call it last, once they need nothing
  // more from the queue.
  auto next = s.events.borrow_mut()->try_recv();
  return !next && next.error() == conn::TryRecvError::Empty;
}

// Plays the network thread by holding its channel ends in `network` and reading commands from
// there. Each way of ending the program must queue its own Shutdown.
TEST(ClientLink, ClosingTheWindowAndTerminatingSendShutdown) {
  Window w;
  NetworkEnds network = link_network(w.delegate->state());
  w.show();
  w.window->close();
  // try_recv does not wait, so the command has to be in the channel by the time close() returns.
  auto first = network.commands.try_recv();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->as<ClientCommand::Shutdown>());
  // The failed read also shows that the channel is empty, so the command read after
  // application_will_terminate() cannot be one left over from the close.
  EXPECT_FALSE(network.commands.try_recv()) << "one command per close";

  w.delegate->application_will_terminate();
  auto second = network.commands.try_recv();
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->as<ClientCommand::Shutdown>());

  // The network thread has ended and released its end: the command is
  // dropped and the window carries on.
  network.commands = {};
  w.delegate->application_will_terminate();
  w.delegate->pump().tick();
  // No stage event was sent in this test, so any stage but Offline would come from the lost
  // command end.
  EXPECT_EQ(w.delegate->model().stage(), ConnectionStage::Offline);
}

// Queues ten events before a single tick, so the pump has to drain the channel rather than take
// one event per tick.
TEST(ClientLink, OneTickAppliesEveryWaitingEventInOrder) {
  Window w;
  auto& s = w.delegate->state();
  NetworkEnds network = link_network(s);
  // An ASSERT inside a lambda returns from the lambda alone: a failed send is reported, and the
  // rest of the test still runs.
  auto send = [&](ClientEvent event) { ASSERT_TRUE(network.events.send(std::move(event))); };
  send(ClientEvent::Stage{ConnectionStage::SigningIn});
  send(ClientEvent::Stage{ConnectionStage::FindingGame});
  send(ClientEvent::Failure{"transport error: connection refused"});
  send(ClientEvent::Stage{ConnectionStage::Offline});
  send(ClientEvent::Stage{ConnectionStage::SigningIn});
  send(ClientEvent::Notice{"whisper refused"});
  send(ClientEvent::Chat{chat::ChatEvent::Whisper{{chat::PartnerKey::Account{3}, "Raynor"}, "hi", false}});
  send(ClientEvent::Stage{ConnectionStage::Connected});
  send(ClientEvent::Failure{"transport error: application closed"});
  // JoiningChat appears nowhere earlier in the queue, so finding it afterwards proves that the
  // very last event was applied, past both failures.
  send(ClientEvent::Stage{ConnectionStage::JoiningChat});

  // Capturing starts just before the tick, so the text checked below is what the pump wrote and
  // not output from building the window.
  testing::internal::CaptureStderr();
  w.delegate->pump().tick();
  const std::string written = testing::internal::GetCapturedStderr();

  EXPECT_EQ(s.model.stage(), ConnectionStage::JoiningChat) << "the last stage wins; nothing after a failure is lost";
  EXPECT_TRUE(nothing_waiting(s));
  // One substring holds both lines, which checks their order and also that the five events queued
  // between the two failures wrote nothing to stderr.
  EXPECT_THAT(written, testing::HasSubstr("connection-error transport error: connection refused\n"
                                          "connection-error transport error: application closed\n"));
  EXPECT_THAT(written, testing::Not(testing::HasSubstr("whisper refused")));
}

TEST(ClientLink, EndedNetworkThreadLeavesTheWindowAsItWas) {
  Window w;
  auto& s = w.delegate->state();
  NetworkEnds network = link_network(s);
  ASSERT_TRUE(network.events.send(ClientEvent::Stage{ConnectionStage::Connected}));
  // Drops the sending end while the Connected event is still queued.
  network.events = {};
  w.delegate->pump().tick();
  EXPECT_EQ(s.model.stage(), ConnectionStage::Connected) << "queued events still arrive after the sender is gone";
  // This tick finds the channel both empty and closed, which must not count as a change of stage.
  w.delegate->pump().tick();
  EXPECT_EQ(s.model.stage(), ConnectionStage::Connected);
}

// Start-up refuses a deployment file it cannot use before any window or
// thread exists.
TEST(ClientLink, UnusableDeploymentFileStopsStartUp) {
  QTemporaryDir dir;
  const QString wrong_type = dir.filePath("wrong-type.json");
  {
    QFile f(wrong_type);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The digits would make a valid port, but they are a JSON string, so the type alone is wrong.
    // The inner block closes the file and so flushes it before the program reads it.
    f.write(R"({"regional_port": "4000"})");
  }
  const QString missing = dir.filePath("missing.json");
  struct Case {
    QString path;
    std::string expected;
  };
  const Case cases[] = {
      {wrong_type,
       "deployment file " + wrong_type.toStdString() + ": regional_port must be a number from 1 to 65535\n"},
      {missing, "deployment file " + missing.toStdString() + ": cannot be read: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VALTRICE_DEPLOYMENT"), c.path);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Keeps the started program away from the user's own configuration folder.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VALTRICE_EXECUTABLE), {});
    // False also when the program could not be started. Leaving the test here destroys the
    // QProcess, which kills a program still running.
    ASSERT_TRUE(program.waitForFinished(60000)) << c.path.toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1) << c.path.toStdString();
    // The whole of stderr is compared, so one extra line, even a warning from Qt, fails the case.
    EXPECT_EQ(program.readAllStandardError().toStdString(), c.expected);
  }
}

}  // namespace
