// The roster column's controller on its own, without the window's delegate:
// it is its table's data source, shows the chat model's members, moves the
// rows a member list changes, keeps the remembered member selected, and its
// own timers (the flush, the card's wait) run its own steps.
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
using app::platform::TextCommand;
using app::platform::View;
using desktop_test::RecordingActions;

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
    auto* table = new RosterTable(&actions, &roster, {0, 0, 288, 300});
    table->set_row_height(52);
    table->set_intercell_spacing(1);
    table->set_data_source(&roster);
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
  RecordingActions actions;
  ChangeDispatcher changes;
  AppAssets assets;
  BorrowCell<Portraits> portraits{"portraits"};
  Piece<ModalWindow> window{"window"};
  QPointer<PointerTracker> tracker;
  RosterController roster{actions, model, changes, assets, portraits, window, tracker};
};

TEST(RosterController, TheUsersSelectionIsRememberedAndOwnMovesKeepIt) {
  Column c;
  ASSERT_EQ(c.table().number_of_rows(), 5);

  c.table().select_row(2);
  EXPECT_EQ(c.remembered(), 3u);

  // The window's own changes of the rows are not the user's choice: the
  // remembered member stays selected wherever its row goes.
  c.new_list({1, 3, 4, 5, 6});
  EXPECT_EQ(c.table().number_of_rows(), 5);
  EXPECT_EQ(c.table().selected_row(), 1);
  EXPECT_EQ(c.remembered(), 3u);

  // The remembered member left: the selection and the memory go.
  c.new_list({1, 4, 5, 6});
  EXPECT_EQ(c.table().selected_row(), -1);
  EXPECT_EQ(c.remembered(), std::nullopt);
  EXPECT_TRUE(c.actions.performed.empty()) << "nothing of the selection goes round the window";
}

TEST(RosterController, TimersRunTheColumnsOwnSteps) {
  Column c;
  // A member list waits; the flush's timer applies it here.
  c.changes.subscribe(c.roster);
  (void)c.model.store_roster({members({1, 2}), true, 0}, std::chrono::steady_clock::now());
  c.roster.schedule_roster_flush(0.01);
  ASSERT_TRUE(desktop_test::spin_until([&] { return c.table().number_of_rows() == 2; }, 2000));
  EXPECT_TRUE(c.actions.performed.empty());

  // A member card waits for the pointer to rest, then shows.
  c.roster.track_roster_hover(2, c.table().row_view(1));
  ASSERT_TRUE(c.roster.card_active());
  EXPECT_FALSE(c.roster.tooltip_view());
  ASSERT_TRUE(desktop_test::spin_until([&] { return c.roster.tooltip_view() != nullptr; }, 2000));
  EXPECT_TRUE(c.actions.performed.empty());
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
