// The event pump on the real window: what each stage, failure and notice
// does to the connection overlay, the disconnect warning and the
// transcript, and what CANCEL, RECONNECT and QUIT send.

#include <QDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/desktop/controls/pointer_button.hpp"
#include "app/web_auth/login_profile.hpp"
#include "connecting.hpp"

namespace {

using namespace app::desktop;
using app::connection::ClientCommand;
using app::connection::ClientEvent;
using app::connection::ConnectionStage;
using desktop_test::Launched;
using desktop_test::LaunchOptions;
using desktop_test::settle;
using desktop_test::spin_until;

namespace platform = app::platform;
using connection_test::Connecting;

const char* const kOffline = "You're offline. Reconnect whenever you're ready.";
const platform::Color kBlue{0.2, 0.66, 0.94, 1};
const platform::Color kGreen{0.28, 0.82, 0.52, 1};
const platform::Color kRed{0.95, 0.44, 0.36, 1};

ClientEvent friends_named(std::string name) {
  chat::ChatFriend f{.name = std::move(name),
                     .full_name = std::nullopt,
                     .note = std::nullopt,
                     .target = chat::WhisperTarget::Account{1},
                     .avatar = std::nullopt,
                     .presence_state = chat::PresenceState::Available};
  return ClientEvent::Chat{chat::ChatEvent::Friends{{f}}};
}
ClientEvent blocking(std::string name) {
  chat::BlockedAccount a;
  a.name = std::move(name);
  a.account_id = 8;
  return ClientEvent::Chat{chat::ChatEvent::BlockedAccounts{{a}}};
}

TEST(EventPump, ShowsEachStageOfASignInThenFadesTheOverlay) {
  Connecting w;
  EXPECT_EQ(w.title(), "GETTING READY");
  EXPECT_EQ(w.detail(), "Starting the connection.");
  EXPECT_EQ(w.button(), "CANCEL");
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
  };
  for (const Row& row : rows) {
    w.stage(row.stage);
    EXPECT_EQ(w.model().stage(), row.stage);
    EXPECT_EQ(w.title(), row.title);
    EXPECT_EQ(w.detail(), row.detail);
    EXPECT_EQ(w.step(), row.step);
    EXPECT_EQ(w.button(), "CANCEL");
    EXPECT_FALSE(w.button_hidden());
    EXPECT_EQ(w.fill(), kBlue);
    EXPECT_TRUE(w.open(OverlayKind::Connection));
  }
  w.stage(ConnectionStage::Connected);
  EXPECT_EQ(w.title(), "CONNECTED");
  EXPECT_EQ(w.connection().connection_title->text_color(), kGreen);
  EXPECT_EQ(w.detail(), "Chat is ready.");
  EXPECT_EQ(w.step(), "");
  EXPECT_TRUE(w.button_hidden());
  EXPECT_EQ(w.fill(), kGreen);
  EXPECT_EQ(w.fill_width(), 456);
  // "CONNECTED" stays for 0.9 seconds, then the overlay goes.
  EXPECT_TRUE(w.open(OverlayKind::Connection));
  EXPECT_TRUE(spin_until([&] { return !w.open(OverlayKind::Connection); }, 3000));
  EXPECT_FALSE(w.connection().progress_running());
}

TEST(EventPump, MovesTheBarByItsLawOnEveryTick) {
  Connecting w;
  w.stage(ConnectionStage::SigningIn);
  w.connection().set_progress_shown(0);
  w.delegate->connection().advance_progress();
  EXPECT_DOUBLE_EQ(w.fill_width(), 456 * 0.25 * 0.022);
  for (int i = 0; i < 3000; ++i) w.delegate->connection().advance_progress();
  EXPECT_LE(w.fill_width(), 114);
  EXPECT_GT(w.fill_width(), 113);

  // Stage 3 while the bar shows 0.1: catch up to 0.5, then creep.
  w.connection().set_progress_shown(0.1);
  w.stage(ConnectionStage::Connecting);
  w.delegate->connection().advance_progress();
  EXPECT_DOUBLE_EQ(w.fill_width(), 456 * (0.1 + 0.4 * 0.18));
  // A failure now freezes the creep; the catch-up still ends at 0.5.
  w.events(ClientEvent::Failure{"transport error: connection reset"});
  EXPECT_EQ(w.fill(), kRed);
  for (int i = 0; i < 3000; ++i) w.delegate->connection().advance_progress();
  EXPECT_DOUBLE_EQ(w.fill_width(), 228);
}

TEST(EventPump, AFailedAttemptShowsItsErrorAndRECONNECTStartsAgain) {
  Connecting w;
  const std::string chain =
      "bsn protocol error: decoded value 300 exceeds BSN range maximum 255; "
      "field zo2::chat::Member.rank, bits 12..20; type zo2::chat::Member (#41, struct), bits 0..96; "
      "native route slot=3 command=7, root zo2::chat::Roster (#12), payload bits 0..512";
  testing::internal::CaptureStderr();
  w.events(ClientEvent::Stage{ConnectionStage::SigningIn}, ClientEvent::Stage{ConnectionStage::FindingGame},
           ClientEvent::Failure{chain}, ClientEvent::Stage{ConnectionStage::Offline});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "connection-error " + chain + "\n");
  EXPECT_EQ(w.title(), "COULDN’T CONNECT");
  EXPECT_EQ(w.connection().connection_title->text_color(), kRed);
  EXPECT_EQ(w.detail(),
            "decoded value 300 exceeds BSN range maximum 255 · Member.rank · Member (#41 · "
            "slot=3 command=7  root zo2::chat::Roster (#12)");
  EXPECT_EQ(w.connection().connection_detail->tool_tip().toStdString(), chain);
  EXPECT_EQ(w.step(), "");
  EXPECT_EQ(w.button(), "RECONNECT");
  EXPECT_EQ(w.last_line(), "error: Connection error: " + chain);
  EXPECT_FALSE(w.open(OverlayKind::DisconnectWarning));

  w.delegate->connection().press_overlay_button();
  EXPECT_EQ(w.connects(), 1);
  EXPECT_EQ(w.title(), "GETTING READY");
  EXPECT_EQ(w.button(), "CANCEL");
  EXPECT_EQ(w.connection().connection_detail->tool_tip(), "");
}

TEST(EventPump, ALostConnectionShowsTheWarningOnce) {
  {
    Connecting w;
    w.stages({ConnectionStage::SigningIn, ConnectionStage::FindingGame, ConnectionStage::Connecting,
              ConnectionStage::JoiningChat, ConnectionStage::Connected});
    testing::internal::CaptureStderr();
    w.events(ClientEvent::Failure{"transport error: connection reset by peer"},
             ClientEvent::Stage{ConnectionStage::Offline});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "connection-error transport error: connection reset by peer\n");
    EXPECT_TRUE(w.open(OverlayKind::DisconnectWarning));
    EXPECT_EQ(w.warning_reason(), "transport error: connection reset by peer");
    EXPECT_EQ(w.connection().disconnect_warning_detail->text(),
              "The connection to Battle.net was lost. Reconnect or quit Valtrice.");
    EXPECT_EQ(w.last_line(), "error: Battle.net connection lost.");
    EXPECT_NE(w.title(), "NOT CONNECTED");

    // RECONNECT closes the warning and starts again; the next stage 5
    // would close a warning still up.
    w.delegate->connection().reconnect_after_disconnect();
    settle();
    EXPECT_FALSE(w.open(OverlayKind::DisconnectWarning));
    EXPECT_EQ(w.connects(), 1);
    EXPECT_EQ(w.title(), "GETTING READY");
  }
  {  // A session that ends without an error, and a reason that looks like
     // markup.
    Connecting w;
    w.stages({ConnectionStage::SigningIn, ConnectionStage::Connected, ConnectionStage::Offline});
    EXPECT_TRUE(w.open(OverlayKind::DisconnectWarning));
    EXPECT_EQ(w.warning_reason(), "the live Battle.net connection closed");
    w.events(ClientEvent::Stage{ConnectionStage::Connected});
    settle();
    EXPECT_FALSE(w.open(OverlayKind::DisconnectWarning)) << "stage 5 closes it";
    w.events(ClientEvent::Failure{"server rejected: <b>banned</b>"});
    EXPECT_EQ(w.warning_reason(), "server rejected: <b>banned</b>");
    EXPECT_THAT(w.connection().disconnect_warning_detail->toolTip().toStdString(),
                testing::HasSubstr("&lt;b&gt;banned&lt;/b&gt;"))
        << "Qt is handed the tip as text it cannot take for markup";
  }
  {  // Stage 0 within the 0.9 seconds of "CONNECTED" leaves the overlay up.
    Connecting w;
    w.stages({ConnectionStage::SigningIn, ConnectionStage::Connected, ConnectionStage::Offline});
    w.delegate->connection().finish_transition();
    settle();
    EXPECT_TRUE(w.open(OverlayKind::Connection));
  }
}

TEST(EventPump, ACancelledLoginReturnsOfflineWithoutAnErrorByItsKindNotItsText) {
  {  // The user closed the login window: the failure says it was a cancel.
    Connecting w;
    w.stage(ConnectionStage::SigningIn);
    const auto cancelled =
        ClientEvent::Failure::of(error::Error::authentication_cancelled("Battle.net authentication was cancelled"));
    testing::internal::CaptureStderr();
    w.events(cancelled, ClientEvent::Stage{ConnectionStage::Offline});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "connection-error " + cancelled.text + "\n");
    EXPECT_EQ(w.title(), "NOT CONNECTED");
    EXPECT_EQ(w.detail(), kOffline);
    EXPECT_EQ(w.button(), "RECONNECT");
    EXPECT_FALSE(w.connection().error_shown());
    EXPECT_FALSE(w.open(OverlayKind::DisconnectWarning));
    EXPECT_NE(w.last_line(), "error: Connection error: " + cancelled.text);
  }
  {  // A failure that only reads like one is an error like any other.
    Connecting w;
    w.stage(ConnectionStage::SigningIn);
    const auto rejected =
        ClientEvent::Failure::of(error::Error::server_rejected("authentication was cancelled by an administrator"));
    w.events(rejected, ClientEvent::Stage{ConnectionStage::Offline});
    EXPECT_EQ(w.title(), "COULDN’T CONNECT");
    EXPECT_EQ(w.last_line(), "error: Connection error: " + rejected.text);
  }
}

// Each CANCEL holds for the session it calls off and for no other, and a
// RECONNECT shows its connecting state as soon as its Connect is queued.
TEST(EventPump, ACancelHoldsForExactlyTheSessionItEnds) {
  Connecting w;
  w.stages({ConnectionStage::SigningIn, ConnectionStage::FindingGame});
  w.delegate->connection().press_overlay_button();
  auto sent = w.commands();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].as<ClientCommand::Disconnect>());
  EXPECT_EQ(w.title(), "NOT CONNECTED");

  // The Disconnect waits in the command queue until the session is
  // connected: the stages after CANCEL still come, with what the session
  // established on the way, then stage 0. None of it shows.
  w.stages({ConnectionStage::Connecting, ConnectionStage::JoiningChat});
  w.events(friends_named("Kerrigan"), blocking("Mengsk"));
  w.stage(ConnectionStage::Connected);
  EXPECT_EQ(w.title(), "NOT CONNECTED");
  EXPECT_EQ(w.button(), "RECONNECT");
  EXPECT_FALSE(w.button_hidden());
  EXPECT_TRUE(w.delegate->social_model().friends().empty());
  EXPECT_TRUE(w.delegate->social_model().blocked_accounts().empty());
  settle();
  w.delegate->connection().finish_transition();
  settle();
  EXPECT_TRUE(w.open(OverlayKind::Connection));

  // RECONNECT before the called-off session has ended: the new connection
  // shows at once and its Connect waits behind the old session, whose end
  // leaves it showing.
  w.delegate->connection().press_overlay_button();
  EXPECT_EQ(w.connects(), 1);
  EXPECT_EQ(w.title(), "GETTING READY");
  EXPECT_EQ(w.button(), "CANCEL");
  w.stage(ConnectionStage::Offline);
  settle();
  EXPECT_FALSE(w.open(OverlayKind::DisconnectWarning)) << "no false \"connection lost\"";
  EXPECT_EQ(w.title(), "GETTING READY");
  EXPECT_EQ(w.button(), "CANCEL");

  // The new session shows as any other does.
  w.stage(ConnectionStage::SigningIn);
  EXPECT_EQ(w.title(), "SIGNING IN");
  EXPECT_EQ(w.button(), "CANCEL");
  w.stages({ConnectionStage::FindingGame, ConnectionStage::Connecting, ConnectionStage::JoiningChat,
            ConnectionStage::Connected});
  EXPECT_EQ(w.title(), "CONNECTED");
  EXPECT_TRUE(spin_until([&] { return !w.open(OverlayKind::Connection); }, 3000));
}

TEST(EventPump, CANCELThenRECONNECTThenCANCELCallsOffBothSessionsAndNoOther) {
  Connecting w;
  w.stage(ConnectionStage::SigningIn);
  w.delegate->connection().press_overlay_button();  // CANCEL
  w.delegate->connection().press_overlay_button();  // RECONNECT
  EXPECT_EQ(w.title(), "GETTING READY");
  w.delegate->connection().press_overlay_button();  // CANCEL
  EXPECT_EQ(w.title(), "NOT CONNECTED");
  std::vector<std::string> kinds;
  for (const auto& c : w.commands())
    kinds.push_back(c.as<ClientCommand::Disconnect>() ? "disconnect"
                    : c.as<ClientCommand::Connect>()  ? "connect"
                                                      : "?");
  EXPECT_EQ(kinds, (std::vector<std::string>{"disconnect", "connect", "disconnect"}));

  // Both sessions reach their connected loop, read their Disconnect and
  // end; the window stays offline throughout, without a warning.
  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE(session);
    if (session == 1) w.stage(ConnectionStage::SigningIn);
    w.stages({ConnectionStage::FindingGame, ConnectionStage::Connecting, ConnectionStage::JoiningChat,
              ConnectionStage::Connected});
    EXPECT_EQ(w.title(), "NOT CONNECTED");
    w.stage(ConnectionStage::Offline);
    settle();
    EXPECT_FALSE(w.open(OverlayKind::DisconnectWarning));
    EXPECT_EQ(w.title(), "NOT CONNECTED");
    EXPECT_EQ(w.button(), "RECONNECT");
  }

  // The next connection is nobody's cancel.
  w.delegate->connection().press_overlay_button();
  w.stages({ConnectionStage::SigningIn, ConnectionStage::Connected});
  EXPECT_EQ(w.title(), "CONNECTED");
  w.stage(ConnectionStage::Offline);
  settle();
  EXPECT_TRUE(w.open(OverlayKind::DisconnectWarning));
}

TEST(EventPump, ANewSignInForgetsTheBlockedAccountsOfTheLastOne) {
  Connecting w;
  w.stages({ConnectionStage::SigningIn, ConnectionStage::Connected});
  w.events(blocking("Mengsk"));
  EXPECT_EQ(w.settings().privacy_count->text(), "1 blocked");
  w.events(ClientEvent::Failure{"transport error: reset"}, ClientEvent::Stage{ConnectionStage::Offline});
  w.delegate->connection().reconnect_after_disconnect();
  w.stage(ConnectionStage::SigningIn);
  EXPECT_TRUE(w.delegate->social_model().blocked_accounts().empty());
  EXPECT_EQ(w.settings().privacy_count->text(), "0 blocked");
}

TEST(EventPump, StageZeroShowsTheOfflineStateOnlyWhenNothingElseIs) {
  {  // While the first connection waits for the launch check.
    Launched w;
    ASSERT_TRUE(w.connection().first_connection_pending());
    ASSERT_TRUE(w.network.events.send(ClientEvent::Stage{ConnectionStage::Offline}));
    w.delegate->pump().tick();
    settle();
    EXPECT_EQ(w.connection().connection_title->text(), "GETTING READY");
    EXPECT_FALSE(w.connection().offline_shown());
  }
  {  // From stage 3.
    Connecting w;
    w.stages({ConnectionStage::SigningIn, ConnectionStage::FindingGame, ConnectionStage::Connecting,
              ConnectionStage::Offline});
    EXPECT_EQ(w.title(), "NOT CONNECTED");
    EXPECT_EQ(w.detail(), kOffline);
  }
  {  // After SIGN OUT: no warning; its failures are not shown as errors.
     // The login pages' stored site data goes with the sign-in.
    Connecting w;
    w.stages({ConnectionStage::SigningIn, ConnectionStage::Connected});
    settle();
    const QString stored = app::web_auth::LoginProfile::storage_path() + "/Local Storage";
    ASSERT_TRUE(QDir().mkpath(stored));
    w.delegate->account_menu().sign_out();
    // SIGNED OUT once the network thread has removed the saved sign-in.
    EXPECT_EQ(w.title(), "SIGNING OUT");
    EXPECT_FALSE(QDir(stored).exists());
    w.events(ClientEvent::Stage{ConnectionStage::Offline});
    settle();
    EXPECT_FALSE(w.open(OverlayKind::DisconnectWarning));
    EXPECT_EQ(w.title(), "SIGNED OUT");
  }
  {  // After QUIT on the warning.
    Connecting w;
    w.stages({ConnectionStage::SigningIn, ConnectionStage::Connected});
    w.events(ClientEvent::Failure{"transport error: reset"});
    ASSERT_TRUE(w.open(OverlayKind::DisconnectWarning));
    w.delegate->connection().quit_after_disconnect();
    auto sent = w.commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].as<ClientCommand::Shutdown>());
    EXPECT_TRUE(w.connection().disconnect_expected());
  }
}

TEST(EventPump, NoticesGoToTheTranscript) {
  Connecting w;
  w.events(ClientEvent::Notice{"Whisper to Raynor failed: not online"});
  EXPECT_EQ(w.last_line(), "error: Whisper to Raynor failed: not online");
}

}  // namespace
