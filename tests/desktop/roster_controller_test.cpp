// The roster column's controller on its own, without the window's delegate:
// it shows the chat model's members, moves the rows a member list changes,
// keeps the remembered member selected, and what belongs to the window (the
// user's selection, the flush, the card's wait) leaves through the actions
// interface.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/roster/roster_controller.hpp"
#include "app/desktop/controls/modal_window.hpp"
#include "app/desktop/controls/pointer_tracker.hpp"
#include "chat_samples.hpp"
#include "recording_actions.hpp"
#include "test_app.hpp"

namespace {

using namespace app::desktop;
using app::platform::TableView;
using app::platform::TextCommand;
using app::platform::View;

// A selection reaches the model as the delegate's does.
class RecordingActions : public desktop_test::RecordingActions {
 public:
  explicit RecordingActions(ChatWindowModel& model) : model_(model) {}
  void select_roster_member(std::optional<std::uint32_t> member) override {
    desktop_test::RecordingActions::select_roster_member(member);
    model_.select_member(member);
  }

 private:
  ChatWindowModel& model_;
};

// The delegate's part as the table's data source, which only forwards.
class Source : public app::platform::TableDataSource {
 public:
  explicit Source(RosterController& roster) : roster_(roster) {}
  int number_of_rows(TableView& table) override { return roster_.number_of_rows(table); }
  View* view_for_row(TableView& table, int row) override { return roster_.view_for_row(table, row); }
  void selection_did_change(TableView& table) override { roster_.selection_did_change(table); }

 private:
  RosterController& roster_;
};

std::vector<chat::ChatUser> members(std::vector<std::uint32_t> ids) {
  std::vector<chat::ChatUser> out;
  for (std::uint32_t id : ids) out.push_back(chat_samples::member(id, "M" + std::to_string(id) + "#1"));
  return out;
}

// A window holding only the roster column, with channel 1033 joined and
// members 1 to 5 in it.
struct Column {
  Column() {
    desktop_test::app();
    ChannelTab general = chat_samples::tab(chat_samples::pub(1033), "General", 0);
    general.members = members({1, 2, 3, 4, 5});
    *model.edit_tabs() = {std::move(general)};
    auto* modal = new ModalWindow(&actions, {600, 400});
    window.set(modal);
    modal->show();
    auto* table = new RosterTable(&actions, {0, 0, 288, 300});
    table->set_row_height(52);
    table->set_intercell_spacing(1);
    table->set_data_source(&source);
    auto* scroll = new app::platform::ScrollView({300, 50, 288, 300});
    scroll->set_document_view(table);
    modal->content_view()->add_subview(scroll);
    roster.roster.set(table);
    roster.roster_scroll_view.set(scroll);
    roster.reload_roster();
  }
  ~Column() { delete window.get(); }

  RosterTable& table() { return *roster.roster.get(); }
  std::optional<std::uint32_t> remembered() { return (*model.tabs())[0].selected_member; }
  // The member list `ids` arrives and the waiting lists are flushed: the
  // rows the model says moved are handed to the controller.
  void new_list(std::vector<std::uint32_t> ids) {
    (void)model.store_roster({members(std::move(ids)), true, 0}, std::chrono::steady_clock::now());
    for (const WindowChange& change : model.flush_rosters())
      if (const auto* replaced = std::get_if<WindowChange::RosterReplaced>(&change.value))
        roster.animate_roster_diff(replaced->rows);
  }

  ChatWindowModel model;
  RecordingActions actions{model};
  ChangeDispatcher changes;
  AppAssets assets;
  BorrowCell<Portraits> portraits{"portraits"};
  Piece<ModalWindow> window{"window"};
  QPointer<PointerTracker> tracker;
  RosterController roster{actions, model, changes, assets, portraits, window, tracker};
  Source source{roster};
};

TEST(RosterController, TheUsersSelectionGoesOutAndOwnMovesKeepIt) {
  Column c;
  ASSERT_EQ(c.table().number_of_rows(), 5);
  c.actions.selected.clear();

  c.table().select_row(2);
  EXPECT_EQ(c.actions.selected, (std::vector<std::optional<std::uint32_t>>{3u}));
  EXPECT_EQ(c.remembered(), 3u);

  // The window's own changes of the rows are not the user's choice: the
  // remembered member stays selected wherever its row goes.
  c.actions.selected.clear();
  c.new_list({1, 3, 4, 5, 6});
  EXPECT_EQ(c.table().number_of_rows(), 5);
  EXPECT_EQ(c.table().selected_row(), 1);
  EXPECT_TRUE(c.actions.selected.empty());
  EXPECT_EQ(c.remembered(), 3u);

  // The remembered member left: the selection and the memory go.
  c.new_list({1, 4, 5, 6});
  EXPECT_EQ(c.table().selected_row(), -1);
  EXPECT_EQ(c.actions.selected, (std::vector<std::optional<std::uint32_t>>{std::nullopt}));
  EXPECT_EQ(c.remembered(), std::nullopt);
}

TEST(RosterController, TimersLeaveAsTheWindowsActions) {
  Column c;
  c.roster.schedule_roster_flush(0.01);
  ASSERT_TRUE(desktop_test::spin_until([&] { return !c.actions.performed.empty(); }, 1000));
  EXPECT_EQ(c.actions.performed, std::vector<Action>{Action::flushRosterUpdates});
  EXPECT_TRUE(c.roster.flush_may_run()) << "the pointer is not over the roster";

  // A member card waits for the pointer to rest, then asks to be shown.
  c.actions.performed.clear();
  c.roster.track_roster_hover(2, c.table().row_view(1));
  ASSERT_TRUE(c.roster.card_active());
  EXPECT_FALSE(c.roster.tooltip_view());
  ASSERT_TRUE(desktop_test::spin_until([&] { return !c.actions.performed.empty(); }, 2000));
  EXPECT_EQ(c.actions.performed, std::vector<Action>{Action::showPendingTooltip});
  c.roster.show_pending_tooltip();
  ASSERT_TRUE(c.roster.tooltip_view());
  EXPECT_EQ(c.roster.hovered_member(), 2u);
  EXPECT_EQ(c.roster.tooltip_kind(), TooltipKind::RosterRow);

  // A panel opened over the window takes the card away at the next poll.
  View panel({0, 0, 10, 10});
  c.actions.overlay = &panel;
  c.roster.poll_pointer([](app::platform::Point) { return std::nullopt; });
  EXPECT_FALSE(c.roster.tooltip_view());
  EXPECT_FALSE(c.roster.card_active());
  EXPECT_FALSE(c.roster.pointer_over_roster());
}

}  // namespace
