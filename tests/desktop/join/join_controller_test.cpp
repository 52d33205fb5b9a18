// The join dialog's controller on its own, without the window's delegate:
// it draws the chat model's channels, moves its selection, closes itself
// at the field's keys, and its own timers send the search and redraw the
// list after a burst, none of which goes round the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/desktop/join/join_controller.hpp"
#include "app/desktop/connection/connection_controller.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/model/receive_time.hpp"
#include "app/desktop/controls/modal_window.hpp"
#include "app/desktop/overlays/overlay_controller.hpp"
#include "recording_actions.hpp"
#include "test_app.hpp"

namespace {

using namespace app::desktop;
using app::platform::TextCommand;

using desktop_test::RecordingActions;

// The chat area draws the switch at once, without a cross-fade.
struct NoCrossFade : JoinListener {
  void cross_fade_tabs(const std::function<void()>& change) override { change(); }
};

// No window around the connection area.
struct NoWindow : ConnectionListener, WebLogins, SignOutWatch {
  void sign_in_starting() override {}
  void dismiss_transient_ui() override {}
  void close_web_login() override {}
  bool sign_out_took_failure(const app::connection::ClientEvent::Failure&) override { return false; }
  bool sign_out_took_offline() override { return false; }
};

struct Dialog {
  Dialog() {
    desktop_test::app();
    (void)model.social().apply(chat::ChatEvent::ConferenceDescriptions{{1027, 1028, 1031}, true}, {}, false);
    page = std::make_unique<app::platform::View>(app::platform::Rect{0, 0, 640, 580});
    auto* list = new app::platform::ScrollView({28, 84, 584, 356});
    auto* field = new app::platform::TextField({44, 458, 552, 48});
    auto* surround = new app::platform::Box({28, 458, 584, 48});
    page->add_subview(list);
    page->add_subview(surround);
    page->add_subview(field);
    join.join_list.set(list);
    join.join_field.set(field);
    join.join_field_surround.set(surround);
    join.start();
  }
  std::size_t rows() const { return join.join_rows.borrow()->size(); }

  RecordingActions actions;
  ChatWindowModel model;
  AppAssets assets;
  Piece<ModalWindow> window{"window"};
  OverlayController overlays;
  ChangeDispatcher changes;
  // What the dialog sends to the network thread.
  std::pair<app::connection::CommandSender, app::connection::CommandReceiver> pipe =
      app::connection::thread_queue<app::connection::ClientCommand>();
  app::connection::CommandSender& commands = pipe.first;
  // The group searches sent since the last look.
  std::vector<std::string> searches() {
    std::vector<app::connection::ClientCommand> sent;
    (void)pipe.second.try_recv_all(sent);
    std::vector<std::string> texts;
    for (const auto& command : sent)
      if (const auto* search = command.as<app::connection::ClientCommand::SearchGroups>())
        texts.push_back(search->text);
    return texts;
  }
  TimeFormatter clock;
  NoWindow window_around;
  ConnectionController connection{actions, model,         changes,       overlays,     commands,
                                  clock,   window_around, window_around, window_around};
  NoCrossFade listener;
  JoinController join{actions, model, assets, window, overlays, connection, changes, commands, clock, listener};
  std::unique_ptr<app::platform::View> page;
};

TEST(JoinController, KeysMoveTheSelectionOrCloseTheDialog) {
  struct Case {
    TextCommand command;
    std::size_t selection_before;
    std::size_t selection_after;
    bool closes;
  };
  // Three public channels are listed.
  const Case cases[] = {
      {TextCommand::MoveDown, 0, 1, false},       {TextCommand::InsertTab, 2, 0, false},
      {TextCommand::MoveUp, 0, 2, false},         {TextCommand::InsertNewline, 1, 1, true},
      {TextCommand::CancelOperation, 1, 1, true},
  };
  for (const Case& c : cases) {
    Dialog d;
    ASSERT_EQ(d.rows(), 3u);
    d.join.join_selection = c.selection_before;
    // The field has the keyboard: its surround is lit until the dialog
    // closes.
    ASSERT_TRUE(d.join.editing_began(d.join.join_field.get()));
    EXPECT_TRUE(d.join.text_command(d.join.join_field.get(), c.command));
    EXPECT_EQ(d.join.join_selection, c.selection_after) << int(c.command);
    EXPECT_EQ(d.join.join_field_surround->border_width(), c.closes ? 1 : 2) << int(c.command);
    EXPECT_TRUE(d.actions.performed.empty()) << int(c.command);
  }
  // Another field's keys are not the dialog's.
  Dialog d;
  app::platform::TextField other({0, 0, 100, 20});
  EXPECT_FALSE(d.join.text_command(&other, TextCommand::InsertNewline));
  EXPECT_TRUE(d.actions.performed.empty());
}

TEST(JoinController, ClickingTheSelectedRowAsksToJoin) {
  Dialog d;
  EXPECT_FALSE(d.join.select_row(2)) << "a first click selects";
  EXPECT_EQ(d.join.join_selection, 2u);
  EXPECT_TRUE(d.join.select_row(2)) << "a second click on it joins";
  EXPECT_FALSE(d.join.select_row(3)) << "past the rows";
  EXPECT_FALSE(d.join.select_row(-1));
  EXPECT_EQ(d.join.join_selection, 2u);
}

TEST(JoinController, TypingWaitsThenAsksForTheSearch) {
  Dialog d;
  d.join.join_field->set_text(QStringLiteral("  sta "));
  ASSERT_TRUE(d.join.search_typed());
  EXPECT_TRUE(d.searches().empty()) << "not before the wait";
  std::vector<std::string> searches;
  ASSERT_TRUE(desktop_test::spin_until(
      [&] {
        for (std::string& s : d.searches()) searches.push_back(std::move(s));
        return !searches.empty();
      },
      2000));
  EXPECT_EQ(searches, std::vector<std::string>{"sta"});
  EXPECT_FALSE(d.join.group_search_timer);
  EXPECT_TRUE(d.actions.performed.empty());

  // Too short to search: nothing waits, and the caller empties the results.
  d.join.join_field->set_text(QStringLiteral("st"));
  EXPECT_FALSE(d.join.search_typed());
  EXPECT_FALSE(d.join.group_search_timer);
}

TEST(JoinController, GroupDetailsRedrawOnceAndSearchResultsAtOnce) {
  Dialog d;
  d.join.join_field->set_text(QStringLiteral("star"));
  const SocialChanges results = d.model.social().apply(chat::ChatEvent::GroupSearchResults{{41}}, {}, false);
  d.join.apply(results);
  const std::size_t typed_only = d.rows();

  chat::ChatEvent::GroupUpdate group;
  group.group_id = 41;
  group.name = "Starlight Barcraft";
  group.kind = 1;
  group.category = 2;
  const SocialChanges named = d.model.social().apply(group, {}, false);
  d.join.apply(named);
  const QTimer* redraw = d.join.join_redraw_timer.data();
  ASSERT_TRUE(redraw) << "a redraw waits";
  d.join.apply(named);
  EXPECT_EQ(d.join.join_redraw_timer.data(), redraw) << "one redraw for the burst";
  EXPECT_EQ(d.rows(), typed_only) << "the list waits for the burst to pass";
  ASSERT_TRUE(desktop_test::spin_until([&] { return !d.join.join_redraw_timer; }, 2000));
  EXPECT_TRUE(d.actions.performed.empty());
  // The dialog is not open here, so the redraw drew nothing; the list,
  // drawn again, finds the named group.
  d.join.render_join_list();
  EXPECT_EQ(d.rows(), typed_only + 1) << "the named group is found";
}

}  // namespace
