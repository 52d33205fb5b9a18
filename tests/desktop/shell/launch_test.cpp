// The end of the launch: when the first connection starts (the launch
// update check over a fake updater), the preview modes, and the chat
// background chosen at start.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>

#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/settings/chat_toggles.hpp"
#include "app/desktop/shell/preview.hpp"
#include "launched.hpp"

namespace {

using namespace app::desktop;
using desktop_test::Launched;
using desktop_test::LaunchOptions;
using desktop_test::settle;
using desktop_test::spin_until;

// One row of the launch table. `handle` says whether creating the updater yields one,
// `while_creating` is what it reports before its creation is over, and `events` is what arrives
// after the launch. `connects` counts the Connect commands sent by the end, and `panel_open` tells
// whether the update panel is up by then.
struct LaunchCase {
  const char* name;
  bool handle;
  std::vector<std::string> while_creating;
  std::vector<std::string> events;
  int connects;
  bool panel_open;
};

// What the updater reports decides when the one first connection starts.
const LaunchCase kLaunchCases[] = {
    {"nothing reported yet", true, {}, {}, 0, false},
    {"no update", true, {}, {R"({"kind":"checking"})", R"({"kind":"not_found"})"}, 1, false},
    {"update offered", true, {}, {R"({"kind":"checking"})", R"({"kind":"available","version":"0.2"})"}, 0, true},
    {"notes and focus first", true, {}, {R"({"kind":"notes","notes":"x"})", R"({"kind":"focus"})"}, 0, false},
    {"notes then offered",
     true,
     {},
     {R"({"kind":"notes"})", R"({"kind":"focus"})", R"({"kind":"available"})"},
     0,
     true},
    {"check failed", true, {}, {R"({"kind":"error","message":"offline"})"}, 1, false},
    {"dismissed", true, {}, {R"({"kind":"dismissed"})"}, 1, false},
    {"unreadable event", true, {}, {"{kind"}, 1, false},
    {"kind not a text", true, {}, {R"({"kind":3})"}, 1, false},
    {"not an object", true, {}, {R"(["available"])"}, 1, false},
    {"events after the check ended", true, {}, {R"({"kind":"not_found"})", R"({"kind":"error"})"}, 1, true},
    {"no updater", false, {}, {}, 1, false},
    {"updater reports its failure while starting", false, {R"({"kind":"error","message":"no feed"})"}, {}, 1, false},
};

// Each row launches a window of its own, so no check or command carries over from the row before.
// A check still open or an offered update keeps the count at 0. A check that ends in any other
// way, an unreadable event or a missing updater starts the connection once. A failure reported
// during creation, with no handle coming back either, still makes 1 and not 2.
TEST(Launch, FirstConnectionFollowsTheLaunchCheck) {
  for (const LaunchCase& c : kLaunchCases) {
    SCOPED_TRACE(c.name);
    LaunchOptions options;
    options.updater_handle = c.handle;
    options.events_while_creating = c.while_creating;
    Launched w(options);
    EXPECT_EQ(w.updates->creates, 1);
    // Without a handle there is nothing to ask, though the creation was tried once all the same.
    EXPECT_EQ(w.updates->checks, c.handle ? 1 : 0);
    // All events go in before the loop settles, so not_found followed by error must give one
    // connection, although either would start it alone.
    for (const std::string& e : c.events) w.update_event(e);
    settle();
    EXPECT_EQ(w.connects(), c.connects);
    // An error that comes after the check has ended opens the panel, while an error as the check's
    // own answer stays silent: compare the rows "events after the check ended" and "check failed".
    EXPECT_EQ(w.open(OverlayKind::Update), c.panel_open);
    // The connecting state shows from the launch on, while the check holds
    // the connection too; only an offered update takes its place.
    EXPECT_EQ(w.open(OverlayKind::Connection), c.connects == 1 || !c.panel_open);
    // The title holds in every row, also where the update panel has taken the overlay's place.
    EXPECT_EQ(w.connection().connection_title->text(), "GETTING READY");
  }
}

// Follows one offered update from the held connection to the Connect that closing the panel
// releases, then shows that a check asked for later leaves the connection alone.
TEST(Launch, OfferedUpdateHoldsTheConnectionUntilThePanelCloses) {
  Launched w;
  EXPECT_TRUE(w.state().launch_check_running);
  EXPECT_TRUE(w.connection().first_connection_pending());
  EXPECT_FALSE(w.open(OverlayKind::Update)) << "the launch check is silent";
  w.update_event(R"({"kind":"available"})");
  settle();
  ASSERT_TRUE(w.open(OverlayKind::Update));
  EXPECT_FALSE(w.state().launch_check_running);
  EXPECT_EQ(w.connects(), 0);

  w.delegate->update().close_software_update();
  settle();
  EXPECT_EQ(w.updates->dismisses, 1);
  EXPECT_FALSE(w.open(OverlayKind::Update));
  // Reading the commands also takes them out, which is why connects() at the end of the test gives
  // 0 and does not count this Connect again.
  const auto commands = w.commands();
  ASSERT_EQ(commands.size(), 1u);
  const auto* connect = commands[0].as<app::connection::ClientCommand::Connect>();
  ASSERT_NE(connect, nullptr);
  EXPECT_EQ(connect->channels, (std::vector<chat::ChatChannel>{chat::ChatChannel::Public{1033}}))
      << "the open tabs' channels";
  EXPECT_FALSE(connect->fresh_login);

  // Later checks never connect by themselves.
  w.delegate->connection().finish_transition();  // not connected: the overlay stays
  // The stage has to be Connected before the second finish_transition() removes the overlay. While
  // that is up, show_software_update() does nothing, and the steps below would have no panel to
  // test.
  w.model().set_stage(app::connection::ConnectionStage::Connected);
  w.delegate->connection().finish_transition();
  settle();
  ASSERT_FALSE(w.delegate->overlays().any_visible());
  w.delegate->update().show_software_update();
  settle();
  EXPECT_TRUE(w.open(OverlayKind::Update));
  // The silent check of the launch and the one just asked for.
  EXPECT_EQ(w.updates->checks, 2);
  w.delegate->update().close_software_update();
  settle();
  EXPECT_EQ(w.connects(), 0);
}

// The limit is cut to 300 ms so that the test can watch it run out; no update event is sent before
// that.
TEST(Launch, AnUnansweredCheckHoldsTheConnectionAFewSecondsAtMost) {
  LaunchOptions options;
  options.launch_check_limit = std::chrono::milliseconds(300);
  Launched w(options);
  EXPECT_TRUE(w.open(OverlayKind::Connection));
  EXPECT_EQ(w.connection().connection_title->text(), "GETTING READY");
  EXPECT_EQ(w.connection().connection_button->title(), "CANCEL");
  EXPECT_FALSE(w.open(OverlayKind::Update)) << "the launch check is silent";
  int connects = 0;
  ASSERT_TRUE(spin_until(
      [&] {
        // connects() gives only the commands new since its last call, so the turns are summed. The
        // one Connect would otherwise be lost to the call that found it.
        connects += w.connects();
        return connects > 0;
      },
      3000));
  EXPECT_EQ(w.updates->dismisses, 1) << "the check is called off";
  // Its late answer starts nothing more.
  w.update_event(R"({"kind":"not_found"})");
  settle();
  // The loop above has already taken the one Connect, so 0 means that the late not_found added
  // none.
  EXPECT_EQ(w.connects(), 0);
  EXPECT_EQ(connects, 1);
}

// One button plays both parts: the first press cancels the held connection and leaves RECONNECT in
// its place, and the second press connects at the user's wish, not the check's.
TEST(Launch, CANCELWhileTheCheckHoldsTheConnectionCallsItOff) {
  Launched w;
  ASSERT_TRUE(w.open(OverlayKind::Connection));
  w.delegate->connection().press_overlay_button();
  EXPECT_EQ(w.connection().connection_title->text(), "NOT CONNECTED");
  EXPECT_EQ(w.connection().connection_button->title(), "RECONNECT");
  // Without the cancel this event would start the connection, as the "no update" row of the launch
  // table shows.
  w.update_event(R"({"kind":"not_found"})");
  settle();
  EXPECT_EQ(w.connects(), 0) << "the check's end does not override the user";
  w.delegate->connection().press_overlay_button();
  EXPECT_EQ(w.connects(), 1);
  EXPECT_EQ(w.connection().connection_title->text(), "GETTING READY");
}

// With no updater there is no check to wait for, so the connection is already under way when the
// window is up and CANCEL has something to disconnect.
TEST(Launch, ConnectionOverlayAndCancel) {
  LaunchOptions options;
  options.updater_handle = false;
  Launched w(options);
  ASSERT_EQ(w.connects(), 1);
  ASSERT_TRUE(w.open(OverlayKind::Connection));
  EXPECT_EQ(w.connection().connection_title->text(), "GETTING READY");
  EXPECT_EQ(w.connection().connection_button->title(), "CANCEL");
  // "Check for Updates…" and the friends button do nothing under it.
  w.delegate->update().show_software_update();
  w.delegate->social().toggle_friends();
  settle();
  EXPECT_FALSE(w.open(OverlayKind::Update));
  EXPECT_FALSE(w.open(OverlayKind::Friends));

  w.delegate->connection().press_overlay_button();
  auto sent = w.commands();
  // The Connect was taken by connects() at the top, so the Disconnect stands alone here.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].as<app::connection::ClientCommand::Disconnect>());
  EXPECT_EQ(w.connection().connection_title->text(), "NOT CONNECTED");
  EXPECT_EQ(w.connection().connection_button->title(), "RECONNECT");
  w.delegate->connection().press_overlay_button();
  EXPECT_EQ(w.connects(), 1) << "RECONNECT starts a new connection";
  EXPECT_EQ(w.connection().connection_title->text(), "GETTING READY");
}

// Sets and removes preview variables around one launch.
struct Environment {
  std::vector<std::string> names;
  // Declare it before the Launched it is meant for: the variables must be set when the launch
  // reads them, and since locals are destroyed in reverse order they stay set until that window is
  // gone.
  explicit Environment(std::initializer_list<std::pair<const char*, const char*>> vars) {
    for (const auto& [name, value] : vars) {
      // The 1 replaces a value that the variable may already have in the environment the tests run
      // in.
      setenv(name, value, 1);
      names.push_back(name);
    }
  }
  ~Environment() {
    for (const std::string& n : names) unsetenv(n.c_str());
  }
};

// Hands preview_mode() a lookup of its own, so the process environment plays no part. Update wins
// over Join, and Join over Toast, whichever others are set. The name has to match exactly: with
// one underscore missing, the last row finds no mode.
TEST(Launch, PreviewVariablesInTheirOrder) {
  struct Case {
    std::vector<const char*> set;
    std::optional<PreviewMode> mode;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{"VALTRICE_PREVIEW_TOAST"}, PreviewMode::Toast},
      {{"VALTRICE_PREVIEW_JOIN", "VALTRICE_PREVIEW_TOAST"}, PreviewMode::Join},
      {{"VALTRICE_PREVIEW_UPDATE", "VALTRICE_PREVIEW_TOAST"}, PreviewMode::Update},
      {{"VALTRICE_PREVIEW_UPDATE", "VALTRICE_PREVIEW_JOIN", "VALTRICE_PREVIEW_TOAST"}, PreviewMode::Update},
      {{"VALTRICE_PREVIEWUPDATE"}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto mode = preview_mode([&](const char* name) {
      for (const char* s : c.set)
        if (std::string_view(s) == name) return true;
      return false;
    });
    EXPECT_EQ(mode, c.mode) << c.set.size();
  }
}

// A variable counts by being set, not by what it holds, so the empty strings are enough to choose
// a preview.
TEST(Launch, UpdatePreviewShowsTheCheckingPanelAndNeverConnects) {
  // Both set, both empty: only the update preview runs.
  Environment env({{"VALTRICE_PREVIEW_UPDATE", ""}, {"VALTRICE_PREVIEW_TOAST", ""}});
  Launched w;
  EXPECT_EQ(w.updates->creates, 0) << "no updater in a preview";
  EXPECT_FALSE(w.connection().first_connection_pending());
  EXPECT_FALSE(w.open(OverlayKind::Update)) << "shown after 0.35 seconds";
  ASSERT_TRUE(spin_until([&] { return w.open(OverlayKind::Update); }, 3000));
  // The panel shows a check in progress although no updater was created, so the stage does not
  // come from an updater's event.
  EXPECT_TRUE(w.update_panel().update_ui->stage.is<UpdateState::Checking>());
  EXPECT_TRUE(w.delegate->toasts().toast_cards().empty());
  w.delegate->update().close_software_update();
  settle();
  // Closing the panel here starts no connection, unlike closing an offered update in a normal
  // launch.
  EXPECT_EQ(w.connects(), 0);
}

// The chat has to stand visible behind the dialog although no connection is ever started; once the
// loop has settled it must be fully opaque.
TEST(Launch, JoinPreviewOpensTheDialogOverTheChat) {
  Environment env({{"VALTRICE_PREVIEW_JOIN", ""}});
  Launched w;
  EXPECT_EQ(w.updates->creates, 0);
  EXPECT_TRUE(w.open(OverlayKind::Join));
  EXPECT_FALSE(w.chat_area().chat_chrome->hidden());
  settle();
  EXPECT_DOUBLE_EQ(w.chat_area().chat_chrome->alpha(), 1);
  EXPECT_EQ(w.connects(), 0);
}

TEST(Launch, ToastPreviewShowsTwoResultsAndAnInvitation) {
  Environment env({{"VALTRICE_PREVIEW_TOAST", "1"}});
  Launched w;
  EXPECT_EQ(w.updates->creates, 0);
  EXPECT_FALSE(w.chat_area().chat_chrome->hidden());
  // The three samples took the tags 1 to 3, so the next one would get 4.
  EXPECT_EQ(w.delegate->social_model().next_toast_tag(), 4u);
  const auto cards = w.delegate->toasts().toast_cards();
  ASSERT_EQ(cards.size(), 3u);
  // In the order of the samples, each result card in place of its
  // invitation.
  EXPECT_EQ(cards[0].kind, toast::CardKind::JoinFailed);
  EXPECT_EQ(cards[0].tag, 1u);
  EXPECT_EQ(cards[1].kind, toast::CardKind::Joined);
  EXPECT_EQ(cards[1].tag, 2u);
  EXPECT_EQ(cards[2].kind, toast::CardKind::Invitation);
  EXPECT_EQ(cards[2].tag, 3u);
  // Holds for whatever invitations the model still has, even none; the number of cards is checked
  // above.
  for (const auto& invitation : w.delegate->social_model().group_invitations()) EXPECT_EQ(invitation.group_id, 5322u);
  // The view is tested before its alpha is read, so a card without a view fails the wait and does
  // not crash the test.
  ASSERT_TRUE(spin_until([&] { return cards[1].view && cards[1].view->alpha() == 1; }, 3000)) << "faded in";
  EXPECT_EQ(w.connects(), 0);
}

// A stored index counts only if it is at least 0 and below `loaded`, otherwise it becomes 0: 7 of
// 8 stays 7, while 8 of 8, 3 of 2 and -1 of 2 give 0. With nothing loaded the answer is 0 too, so
// a caller still has to check that there is a scene at all.
TEST(Launch, StoredBackgroundIndexIsValidated) {
  struct Case {
    long long stored;
    std::size_t loaded;
    std::size_t index;
  };
  const Case cases[] = {{0, 8, 0}, {7, 8, 7}, {8, 8, 0}, {3, 2, 0}, {-1, 2, 0}, {1, 2, 1}, {5, 0, 0}};
  for (const Case& c : cases) {
    // A new folder for each case keeps the index stored by the one before out of the file.
    QTemporaryDir dir;
    SettingsDefaults defaults(dir.filePath("v.conf"));
    defaults.set_integer(keys::chat_background_index, c.stored);
    EXPECT_EQ(chat_background_index(defaults, c.loaded), c.index) << c.stored << " of " << c.loaded;
  }
}

// The chat switches start as stored, and as their own default where
// nothing is: each switch in turn stored against its default.
TEST(Launch, ChatSwitchesStartAsStored) {
  for (std::size_t stored = 0; stored < kChatToggles.size(); ++stored) {
    SCOPED_TRACE(kChatToggles[stored].key);
    LaunchOptions options;
    // Captures the loop's `stored` by reference, which holds because the launch that uses it lives
    // in the same turn of the loop.
    options.stored = [&](Defaults& d) { d.set_bool(kChatToggles[stored].key, !kChatToggles[stored].default_on); };
    Launched w(options);
    const TranscriptOptions options_now = w.model().transcript_options();
    const auto& marks = w.settings().setting_check_marks;
    // Guards marks[i] below, which relies on one mark for each switch, in the order of
    // kChatToggles.
    ASSERT_EQ(marks.size(), kChatToggles.size());
    for (std::size_t i = 0; i < kChatToggles.size(); ++i) {
      // Only the switch stored in this turn differs from its default. With default_on true, i ==
      // stored gives true != true, so off; another i gives true != false, so on.
      const bool on = kChatToggles[i].default_on != (i == stored);
      // `option` is a pointer to the member of TranscriptOptions that this switch sets.
      EXPECT_EQ(options_now.*kChatToggles[i].option, on) << kChatToggles[i].key;
      EXPECT_EQ(marks[i]->hidden(), !on) << kChatToggles[i].key;
    }
  }
}

TEST(Launch, ChatBackgroundExistsWheneverAScenesLoaded) {
  // A stored index past the scenes, or a negative one, shows scene 0, and
  // choosing another scene later shows it at once.
  for (long long stored : {8LL, -1LL, 2LL}) {
    SCOPED_TRACE(stored);
    LaunchOptions options;
    options.stored = [&](Defaults& d) { d.set_integer(keys::chat_background_index, stored); };
    // Two scenes make 0 and 1 the valid indices, so 8, -1 and 2 all lie outside, 2 by just one.
    options.scenes = 2;
    Launched w(options);
    auto& s = w.state();
    ASSERT_TRUE(w.chat_area().chat_background);
    EXPECT_EQ(s.chat_background_index, 0u);
    EXPECT_EQ(w.chat_area().chat_background->image(), s.assets.chat_backgrounds[0].second);
    // A bare view is enough as the sender, since the scene chosen is read from its tag.
    app::platform::View tile;
    tile.set_tag(1);
    w.delegate->settings().select_settings_background(&tile);
    EXPECT_EQ(w.chat_area().chat_background->image(), s.assets.chat_backgrounds[1].second);
    EXPECT_EQ(w.defaults->integer_for_key(keys::chat_background_index), 1);
    // The tags on either side of the valid range; the earlier choice of scene 1 must survive both.
    for (int bad : {-1, 2}) {
      tile.set_tag(bad);
      w.delegate->settings().select_settings_background(&tile);
      EXPECT_EQ(s.chat_background_index, 1u) << "tag " << bad << " names no scene";
    }
  }
  LaunchOptions stored_only;
  stored_only.stored = [](Defaults& d) { d.set_integer(keys::chat_background_index, 3); };
  Launched none(stored_only);
  EXPECT_FALSE(none.chat_area().chat_background) << "no scene loaded: no view";
  // Nothing is checked after this call: it has to get by without a background view.
  none.delegate->settings().select_chat_background();
}

}  // namespace
