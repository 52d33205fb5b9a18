// Quitting while release notes convert: the program ends, whatever the
// notes hold. How long it takes is written to the test's output (and kept
// as a test property); the test only asks that it ends at all.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>

#include "qt_app.hpp"

namespace {

TEST(NotesQuit, QuittingDuringAConversionEndsTheProgram) {
  update_test::qt_app();
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QStringLiteral(NOTES_QUIT_CHILD), {});
  ASSERT_TRUE(child.waitForStarted(60'000));
  QElapsedTimer since_quit;
  while (!child.canReadLine() && child.state() == QProcess::Running) child.waitForReadyRead(100);
  ASSERT_EQ(child.readLine().trimmed(), "quitting");
  since_quit.start();
  const bool ended = child.waitForFinished(30'000);
  const qint64 took = since_quit.elapsed();
  if (!ended) child.kill();
  child.waitForFinished();
  ASSERT_TRUE(ended) << "the program still runs 30 s after it was asked to quit";
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0);
  std::printf("quitting during a conversion: the program ended %lld ms after it was asked to\n",
              static_cast<long long>(took));
  ::testing::Test::RecordProperty("quit_ms", std::to_string(took));
}

}  // namespace
