// The connection area on its own, without the window's delegate: its two
// panels built over a bare view, the stages and failures of a run read
// against the sessions it asked for, what the overlay and the warning then
// show, what it sends, what it asks of the window around it, and the stage
// reaching the areas that draw it through the model's change dispatcher.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/desktop/connection/connection_controller.hpp"
#include "app/desktop/controls/pointer_button.hpp"
#include "app/desktop/model/change_dispatcher.hpp"
#include "app/desktop/model/channel_tab.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/model/receive_time.hpp"
#include "app/desktop/model/window_change.hpp"
#include "app/desktop/overlays/overlay_controller.hpp"
#include "recording_actions.hpp"
#include "test_app.hpp"

namespace {

using namespace app::desktop;
using app::connection::ClientCommand;
using app::connection::ClientEvent;
using app::connection::ConnectionStage;

// One thing that happens to the connection area: a stage or a failure from
// the network thread, or the user's press of a button.
struct Step {
  enum Kind { Start, Stage, Fail, CancelledFail, Press, SignOut } kind;
  ConnectionStage stage = ConnectionStage::Offline;
};
constexpr Step kStart{Step::Start};
constexpr Step kFail{Step::Fail};
constexpr Step kCancelledFail{Step::CancelledFail};
// The overlay's button: CANCEL, or RECONNECT after an error or offline.
constexpr Step kPress{Step::Press};
// SIGN OUT, with the account menu not waiting for the answer.
constexpr Step kSignOut{Step::SignOut};
constexpr Step stage(int n) { return {Step::Stage, ConnectionStage(n)}; }

// The window around the area, as far as the area asks it anything.
struct Window : ConnectionListener, WebLogins, SignOutWatch {
  void sign_in_starting() override { ++sign_ins; }
  void dismiss_transient_ui() override { ++dismissals; }
  void close_web_login() override { ++login_closes; }
  bool sign_out_took_failure(const ClientEvent::Failure&) override { return false; }
  bool sign_out_took_offline() override { return false; }
  int sign_ins = 0;
  int dismissals = 0;
  int login_closes = 0;
};

// An area that draws the stage, as the chat, roster and account areas do.
struct StageViews : ChangeListener {
  void window_changed(const WindowChanges& changes) override {
    for (const WindowChange& change : changes)
      if (const auto* staged = change.as<WindowChange::StageChanged>()) stages.push_back(*staged);
  }
  std::vector<WindowChange::StageChanged> stages;
};

struct Area {
  Area() {
    desktop_test::app();
    model.restore_tabs({general_channel_tab("9:00 AM")});
    auto [sender, receiver] = app::connection::thread_queue<ClientCommand>();
    commands = std::move(sender);
    network = std::move(receiver);
    content = std::make_unique<app::platform::View>(app::platform::Rect{0, 0, 1180, 780});
    connection.build_connection_overlay(actions, overlays, content.get());
    connection.build_disconnect_warning(actions, overlays, content.get());
    changes.subscribe(views);
  }

  void run(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      switch (step.kind) {
        case Step::Start: connection.start_connection(); break;
        case Step::Stage: connection.apply_stage(step.stage); break;
        case Step::Fail: connection.apply_failure(ClientEvent::Failure{"transport error: connection reset"}); break;
        case Step::CancelledFail:
          connection.apply_failure(ClientEvent::Failure::of(
              error::Error::authentication_cancelled("Battle.net authentication was cancelled")));
          break;
        case Step::Press: connection.press_overlay_button(); break;
        case Step::SignOut: connection.expect_disconnect(); break;
      }
    }
  }
  // What the overlay's button reads, or "" while it is hidden.
  std::string button() const {
    const PointerButton* b = connection.connection_button.get();
    return b->hidden() ? "" : b->title().toStdString();
  }
  bool open(OverlayKind kind) const { return !overlays.views(kind).overlay->hidden(); }
  // The current tab's last line when it tells an error, else "".
  std::string last_line() const {
    const auto tabs = model.tabs();
    const TranscriptEntry& line = (*tabs)[model.current_tab()].transcript.back();
    const auto* error = line.body.as<TranscriptBody::Error>();
    return error ? error->text : "";
  }
  int sent(bool (*kind)(const ClientCommand&)) {
    while (auto c = network.try_recv()) taken.push_back(std::move(*c));
    int n = 0;
    for (const ClientCommand& c : taken) n += kind(c);
    return n;
  }

  desktop_test::RecordingActions actions;
  ChatWindowModel model;
  ChangeDispatcher changes;
  OverlayController overlays;
  app::connection::CommandSender commands;
  app::connection::CommandReceiver network;
  std::vector<ClientCommand> taken;
  TimeFormatter clock;
  Window window;
  StageViews views;
  ConnectionController connection{actions, model, changes, overlays, commands, clock, window, window, window};
  std::unique_ptr<app::platform::View> content;
};

bool is_connect(const ClientCommand& c) { return c.as<ClientCommand::Connect>() != nullptr; }
bool is_disconnect(const ClientCommand& c) { return c.as<ClientCommand::Disconnect>() != nullptr; }

TEST(ConnectionStates, EachRunLeavesTheOverlayAndTheWarningAsItsSessionsEnded) {
  struct Case {
    const char* run;
    std::vector<Step> steps;
    bool overlay;
    const char* title;
    const char* button;
    // The warning's reason, its message's tooltip; none while it is down.
    const char* warning;
    const char* last_line;
    int connects;
    int disconnects;
  } cases[] = {
      {"sign-in succeeds",
       {kStart, stage(1), stage(2), stage(3), stage(4), stage(5)},
       true,
       "CONNECTED",
       "",
       nullptr,
       "",
       1,
       0},
      {"an attempt fails",
       {kStart, stage(1), stage(2), stage(3), kFail, stage(0)},
       true,
       "COULDN’T CONNECT",
       "RECONNECT",
       nullptr,
       "Connection error: transport error: connection reset",
       1,
       0},
      {"the user cancels while signing in",
       {kStart, stage(1), kPress, kCancelledFail, stage(0)},
       true,
       "NOT CONNECTED",
       "RECONNECT",
       nullptr,
       "",
       1,
       1},
      // Its failure alone, before the stage 0 that follows it.
      {"the login window is closed",
       {kStart, stage(1), kCancelledFail},
       true,
       "NOT CONNECTED",
       "RECONNECT",
       nullptr,
       "",
       1,
       0},
      {"the session is lost",
       {kStart, stage(1), stage(5), kFail, stage(0)},
       true,
       "CONNECTED",
       "",
       "transport error: connection reset",
       "Battle.net connection lost.",
       1,
       0},
      {"the session ends without an error",
       {kStart, stage(1), stage(5), stage(0)},
       true,
       "CONNECTED",
       "",
       "the live Battle.net connection closed",
       "",
       1,
       0},
      {"the user signs out",
       {kStart, stage(1), stage(5), kSignOut, stage(0)},
       true,
       "NOT CONNECTED",
       "RECONNECT",
       nullptr,
       "",
       1,
       0},
      // RECONNECT while the called-off session still ends: the next one is
      // queued, and its connecting state stays over the old one's end.
      {"RECONNECT before the cancelled session ended",
       {kStart, stage(1), kPress, kPress, kCancelledFail, stage(0)},
       true,
       "GETTING READY",
       "CANCEL",
       nullptr,
       "",
       2,
       1},
      // The cancelled session's later stages are not shown; the next one's are.
      {"a cancelled session connects before it ends",
       {kStart, stage(1), kPress, kPress, stage(5), stage(0), stage(1), stage(2)},
       true,
       "FINDING YOUR GAME",
       "CANCEL",
       nullptr,
       "",
       2,
       1},
      // The first connection waits for the launch check: an end shows nothing.
      {"a session ends before the first connection", {stage(0)}, false, "GETTING READY", "CANCEL", nullptr, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    Area a;
    // The launch hands the first connection out, unless the run is about
    // what happens before it does.
    if (c.connects > 0) {
      ASSERT_TRUE(a.connection.take_first_connection());
    }
    a.run(c.steps);
    EXPECT_EQ(a.open(OverlayKind::Connection), c.overlay);
    EXPECT_EQ(a.connection.connection_title->text().toStdString(), c.title);
    EXPECT_EQ(a.button(), c.button);
    EXPECT_EQ(a.open(OverlayKind::DisconnectWarning), c.warning != nullptr);
    EXPECT_EQ(a.connection.disconnect_warning_shown(), c.warning != nullptr);
    if (c.warning) {
      EXPECT_EQ(a.connection.disconnect_warning_detail->tool_tip().toStdString(), c.warning);
    }
    EXPECT_EQ(a.last_line(), c.last_line);
    EXPECT_EQ(a.sent(is_connect), c.connects);
    EXPECT_EQ(a.sent(is_disconnect), c.disconnects);
    EXPECT_FALSE(a.connection.disconnect_expected()) << "every end clears what the user asked for";
  }
}

TEST(ConnectionStates, EveryStageReachesTheAreasThroughTheDispatcherAndASignInResetsThemFirst) {
  Area a;
  ASSERT_TRUE(a.connection.take_first_connection());
  a.run({kStart, stage(1), stage(2), stage(3), stage(4), stage(5), stage(0)});
  using S = ConnectionStage;
  const std::vector<WindowChange::StageChanged> expected = {
      {S::Offline, S::SigningIn},      {S::SigningIn, S::FindingGame}, {S::FindingGame, S::Connecting},
      {S::Connecting, S::JoiningChat}, {S::JoiningChat, S::Connected}, {S::Connected, S::Offline},
  };
  EXPECT_EQ(a.views.stages, expected);
  EXPECT_EQ(a.model.stage(), S::Offline);
  EXPECT_EQ(a.window.sign_ins, 1);
  // Stage 2 closes the login (the game account is being looked up), stage
  // 0 closes whatever is left.
  EXPECT_EQ(a.window.login_closes, 2);
}

}  // namespace
