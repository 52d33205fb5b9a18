// The connection overlay's values without widgets: the stage table, the
// step line, the short error line and the progress bar's law per tick.

#include <gtest/gtest.h>

#include <string>

#include "app/desktop/connection/connection_presentation.hpp"

namespace {

using app::connection::ConnectionStage;
using app::desktop::connection_error_summary;
using app::desktop::ConnectionProgress;
using app::desktop::stage_presentation;
using app::desktop::step_text;

TEST(StageTable, NamesEachStageAndItsStep) {
  struct Row {
    ConnectionStage stage;
    const char* title;
    const char* detail;
    const char* step;
  } rows[] = {
      {ConnectionStage::SigningIn, "SIGNING IN", "Signing in to your Battle.net account.", "Step 1 of 4"},
      {ConnectionStage::FindingGame, "FINDING YOUR GAME", "Looking up your StarCraft II account.", "Step 2 of 4"},
      {ConnectionStage::Connecting, "CONNECTING", "Connecting to StarCraft II.", "Step 3 of 4"},
      {ConnectionStage::JoiningChat, "JOINING CHAT", "Loading your channels and friends.", "Step 4 of 4"},
      {ConnectionStage::Connected, "CONNECTED", "Chat is ready.", ""},
  };
  for (const auto& row : rows) {
    const auto p = stage_presentation(row.stage);
    ASSERT_TRUE(p);
    EXPECT_STREQ(p->title, row.title);
    EXPECT_STREQ(p->detail, row.detail);
    EXPECT_EQ(step_text(row.stage), row.step);
  }
  EXPECT_FALSE(stage_presentation(ConnectionStage::Offline));
  EXPECT_EQ(step_text(ConnectionStage::Offline), "");
  EXPECT_FALSE(stage_presentation(ConnectionStage(6)));
}

TEST(ErrorSummary, JoinsTheFourPiecesOfADecoderChain) {
  const std::string chain =
      "bsn protocol error: bsn protocol error: decoded value 300 exceeds BSN range maximum 255; "
      "field zo2::chat::Outer.inner, bits 0..8; "
      "field zo2::chat::Member.rank, bits 12..20; "
      "type zo2::chat::Member (#41, struct), bits 0..96; "
      "type zo2::chat::Outer (#40, struct), bits 0..128; "
      "native route slot=3 command=7, root zo2::chat::Roster (#12), payload bits 0..512";
  EXPECT_EQ(connection_error_summary(chain),
            "decoded value 300 exceeds BSN range maximum 255 · Member.rank · Member (#41 · "
            "slot=3 command=7  root zo2::chat::Roster (#12)");
  // White space inside is collapsed first, so the pieces come out alike.
  std::string spread = chain;
  spread.replace(spread.find("; field"), 2, ";\t\n  ");
  spread.insert(spread.find("; field"), " ");
  EXPECT_NE(connection_error_summary(spread).find("decoded value 300"), std::string::npos);

  // Three of the four pieces are not enough: the text itself, cut.
  const std::string no_route = chain.substr(0, chain.find("; native route"));
  EXPECT_EQ(connection_error_summary(no_route),
            "bsn protocol error: bsn protocol error: decoded value 300 exceeds BSN r…");
  // A route without a comma keeps its one piece.
  EXPECT_TRUE(connection_error_summary(no_route + "; native route slot=1 command=2").ends_with(" · slot=1 command=2"));
}

TEST(ErrorSummary, CutsAfter72CharactersOnceWhiteSpaceIsCollapsed) {
  const std::string seventy_two(72, 'x');
  EXPECT_EQ(connection_error_summary(seventy_two), seventy_two);
  EXPECT_EQ(connection_error_summary(seventy_two + "y"), std::string(71, 'x') + "…");
  // Characters, not bytes: 72 "é" are shown whole.
  std::string accents;
  for (int i = 0; i < 72; ++i) accents += "é";
  EXPECT_EQ(connection_error_summary(accents), accents);
  EXPECT_EQ(connection_error_summary(accents + "é"), accents.substr(0, 71 * 2) + "…");
  // Runs of spaces, tabs, line breaks and other white space become one
  // space, and none is left at either end.
  EXPECT_EQ(connection_error_summary("  connection\t\treset\n by \u00A0\u3000peer \r\n"), "connection reset by peer");
  const std::string padded = std::string(36, 'a') + " \t\n " + std::string(35, 'b');
  EXPECT_EQ(connection_error_summary(padded), std::string(36, 'a') + " " + std::string(35, 'b'));
  EXPECT_EQ(connection_error_summary(""), "");
  // Bytes that are not UTF-8 are no white space: a lone 0x85 or 0xA0, an
  // overlong space.
  const std::string stray =
      "reset\x85"
      "by\xA0"
      "peer\xC0\xA0";
  EXPECT_EQ(connection_error_summary(stray), stray);
}

TEST(ProgressLaw, CreepsTowardTheRunningStepWithoutReachingIt) {
  ConnectionProgress bar;
  bar.enter(*stage_presentation(ConnectionStage::SigningIn));
  ASSERT_TRUE(bar.advance());
  EXPECT_DOUBLE_EQ(bar.shown, 0.25 * 0.022);
  for (int i = 0; i < 5000; ++i) bar.advance();
  EXPECT_LE(bar.width(), 114.0);
  EXPECT_GT(bar.width(), 113.0);
  // Within one point of the running step's end the bar is left alone.
  const double rest = bar.shown;
  EXPECT_FALSE(bar.advance());
  EXPECT_EQ(bar.shown, rest);
}

TEST(ProgressLaw, CatchesUpToTheStepsDoneThenCreeps) {
  ConnectionProgress bar;
  bar.shown = 0.1;
  bar.enter(*stage_presentation(ConnectionStage::Connecting));
  EXPECT_EQ(bar.floor, 0.5);
  EXPECT_EQ(bar.ceiling, 0.75);
  ASSERT_TRUE(bar.advance());
  EXPECT_DOUBLE_EQ(bar.shown, 0.1 + 0.4 * 0.18);
  int ticks = 1;
  while (bar.shown < 0.5 && ticks < 1000) {
    bar.advance();
    ++ticks;
  }
  // The last step of the catch-up lands on the floor exactly.
  EXPECT_EQ(bar.shown, 0.5);
  bar.advance();
  EXPECT_DOUBLE_EQ(bar.shown, 0.5 + 0.25 * 0.022);
}

TEST(ProgressLaw, AnErrorStopsTheCreepButNotTheCatchUp) {
  ConnectionProgress bar;
  bar.shown = 0.1;
  bar.enter(*stage_presentation(ConnectionStage::Connecting));
  bar.advance();
  bar.freeze();
  for (int i = 0; i < 1000; ++i) bar.advance();
  EXPECT_EQ(bar.shown, 0.5);
  EXPECT_FALSE(bar.advance());

  bar.enter(*stage_presentation(ConnectionStage::Connected));
  EXPECT_EQ(bar.width(), 456.0);
  bar.reset();
  EXPECT_EQ(bar.width(), 0.0);
}

}  // namespace
