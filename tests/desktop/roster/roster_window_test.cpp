// The roster column of the launched window, driven through the event pump:
// coalesced member lists, rows and the remembered selection under the
// filter, the flush that waits for the pointer, and the member card.
#include <gtest/gtest.h>

#include <QCursor>
#include <QScrollBar>
#include <QtTest/QTest>

#include "app/desktop/roster/roster_table.hpp"
#include "chat_window.hpp"

namespace {

using namespace app::desktop;
using namespace chat_samples;
using namespace chat_window_test;

constexpr int kLong = 3000;  // 30 s of 10 ms turns

chat::ChatUser person(std::uint32_t id, std::string name,
                      chat::PresenceState presence = chat::PresenceState::Available) {
  chat::ChatUser u = member(id, std::move(name));
  u.presence_state = presence;
  return u;
}

std::vector<chat::ChatUser> people(std::uint32_t from, std::uint32_t to) {
  std::vector<chat::ChatUser> out;
  for (std::uint32_t id = from; id < to; ++id) out.push_back(person(id, "M" + std::to_string(1000 + id) + "#1"));
  return out;
}

// The pointer far from every window, so no flush waits for it.
void pointer_off_screen() { QCursor::setPos(QPoint(-5000, -5000)); }

struct RosterWindow : ChatWindow {
  RosterWindow() {
    pointer_off_screen();
    window()->show();
    // The launch check finds nothing and the connection starts, so the
    // chat shows once connected, as it does for a user.
    update_event(R"({"kind":"not_found"})");
    connect();
  }
  ~RosterWindow() { pointer_off_screen(); }
  RosterTable& table() { return *roster().roster.get(); }
  // The name shown by row `row`, or "" when it has no view.
  std::string row_name(int row) {
    auto* view = table().row_view(row);
    if (!view) return {};
    for (auto* v : view->subviews())
      if (auto* label = dynamic_cast<StaticLabel*>(v)) return label->text().toStdString();
    return {};
  }
  std::optional<std::uint32_t> remembered() { return tab_with(0)->selected_member; }
  // The pointer onto a point of `view` (the window sees it move), then one
  // tick of the pump.
  void point_at(QWidget* view, QPoint at) {
    QCursor::setPos(view->mapToGlobal(at));
    QCoreApplication::processEvents();
    delegate->pump().tick();
  }
  void point_away() {
    pointer_off_screen();
    QCoreApplication::processEvents();
    delegate->pump().tick();
  }
  bool card_shown() { return !roster().tooltip_view().isNull(); }
  // Row views showing, leaving out recycled ones (waiting above the first row).
  std::size_t shown_row_views() {
    std::size_t n = 0;
    for (auto* v : table().subviews()) n += !v->hidden() && v->frame().y >= 0;
    return n;
  }
  // A point of the content view (top-left coordinates) on a name of member
  // `id` in the transcript, found by the transcript's own hit test.
  std::optional<QPoint> on_name(std::uint32_t id) {
    for (int y = 700; y > 100; y -= 3)
      for (int x = 30; x < 400; x += 3)
        if (const auto hit =
                delegate->chat().user_handle_at_point({double(x), double(y)}, delegate->state().window->content_view());
            hit && hit->first == id)
          return QPoint(x, int(content()->frame().height) - y);
    return std::nullopt;
  }
  // Lets the flush timer fire until nothing waits.
  bool flushed() {
    return desktop_test::spin_until([&] { return !model().roster_updates().waiting(); }, kLong);
  }
};

TEST(RosterWindow, BurstOf200ListsIsOneFlushPerChannelWithTheNewest) {
  RosterWindow w;
  w.join(pub(1033), 0, people(2, 5));
  w.join(pub(1030), 4, people(50, 52));
  w.select_tab(0);
  ASSERT_TRUE(w.flushed());
  for (std::uint32_t i = 1; i <= 200; ++i) {
    const std::uint8_t index = i % 2 ? 0 : 4;
    w.network.events.send(ClientEvent::Chat{ChatEvent::Roster{people(100, 100 + i), i >= 199, index}});
  }
  w.delegate->pump().tick();
  {
    const auto& waiting = w.model().roster_updates();
    ASSERT_EQ(waiting.pending().size(), 2u) << "one list per channel waits";
    EXPECT_EQ(waiting.pending().at(0).members.size(), 199u);
    EXPECT_EQ(waiting.pending().at(4).members.size(), 200u);
  }
  EXPECT_EQ(w.tab_with(0)->members.size(), 4u) << "nothing applied before the flush";
  ASSERT_TRUE(w.flushed());
  EXPECT_EQ(w.tab_with(0)->members, people(100, 299));
  EXPECT_EQ(w.tab_with(4)->members, people(100, 300));
  EXPECT_EQ(w.table().number_of_rows(), 199);
  EXPECT_EQ(w.roster().roster_count->text().toStdString(), "199 online");
  EXPECT_LE(w.shown_row_views(), 12u) << "only the rows in view have views";
}

TEST(RosterWindow, RowsShowPortraitlessMembersWithPresence) {
  RosterWindow w;
  w.join(pub(1033), 0,
         {person(7, "Ann#22", chat::PresenceState::Away), person(8, std::string("Bob"), chat::PresenceState::InGame)});
  ASSERT_TRUE(w.flushed());
  EXPECT_EQ(w.row_name(0), "Ann");
  EXPECT_EQ(w.row_name(1), "Bob");
  EXPECT_EQ(w.row_name(2), "Me");
  auto* row = w.table().row_view(0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->frame(), (app::platform::Rect{0, 0, 288, 52}));
  std::vector<std::string> texts;
  for (auto* v : row->subviews())
    if (auto* label = dynamic_cast<StaticLabel*>(v)) texts.push_back(label->text().toStdString());
  EXPECT_EQ(texts, (std::vector<std::string>{"Ann", "Away"}));
}

TEST(RosterWindow, SelectionFollowsItsMemberAndIsForgottenWhenFilteredOut) {
  RosterWindow w;
  w.join(pub(1033), 0, {person(10, "Cat#1"), person(11, "Dan#1"), person(12, "Eve#1")});
  ASSERT_TRUE(w.flushed());
  // Click Dan's row.
  QTest::mouseClick(&w.table(), Qt::LeftButton, {}, w.table().row_view(1)->geometry().center());
  EXPECT_EQ(w.remembered(), 11u);
  EXPECT_EQ(w.table().selected_row(), 1);

  // A member joins above him: the selection moves with him.
  w.chat(ChatEvent::Roster{
      {person(9, "Abe#1"), person(10, "Cat#1"), person(11, "Dan#1"), person(12, "Eve#1"), person(1, "Me#1")}, true, 0});
  ASSERT_TRUE(w.flushed());
  EXPECT_EQ(w.table().selected_row(), 2);
  EXPECT_EQ(w.row_name(2), "Dan");
  EXPECT_EQ(w.remembered(), 11u);

  // A filter that keeps him keeps the selection; one that hides him drops
  // it for good.
  w.delegate->roster().type_filter("d");
  EXPECT_EQ(w.table().number_of_rows(), 1);
  EXPECT_EQ(w.table().selected_row(), 0);
  EXPECT_EQ(w.roster().roster_count->text().toStdString(), "1 / 5");
  w.delegate->roster().type_filter("x");
  EXPECT_EQ(w.table().number_of_rows(), 0);
  EXPECT_EQ(w.remembered(), std::nullopt);
  w.delegate->roster().apply_filter("");
  EXPECT_EQ(w.table().number_of_rows(), 5);
  EXPECT_EQ(w.table().selected_row(), -1) << "clearing the filter does not bring it back";

  // The selected member leaves: no row stays selected.
  QTest::mouseClick(&w.table(), Qt::LeftButton, {}, w.table().row_view(0)->geometry().center());
  EXPECT_EQ(w.remembered(), 9u);
  w.chat(ChatEvent::Roster{{person(10, "Cat#1"), person(1, "Me#1")}, true, 0});
  ASSERT_TRUE(w.flushed());
  EXPECT_EQ(w.table().selected_row(), -1);
  EXPECT_EQ(w.remembered(), std::nullopt);
}

TEST(RosterWindow, FlushWaitsWhileThePointerRestsOnTheRoster) {
  RosterWindow w;
  w.join(pub(1033), 0, people(2, 6));
  ASSERT_TRUE(w.flushed());
  w.point_at(&w.table(), QPoint(40, 20));
  ASSERT_TRUE(w.roster().pointer_over_roster());
  w.chat(ChatEvent::Roster{people(2, 4), true, 0});
  ASSERT_TRUE(desktop_test::spin_until([&] { return w.roster().roster_flush_deferred_since().has_value(); }, kLong));
  EXPECT_EQ(w.tab_with(0)->members.size(), 5u) << "rows do not move under the pointer";
  w.point_away();
  EXPECT_FALSE(w.roster().pointer_over_roster());
  ASSERT_TRUE(w.flushed());
  EXPECT_EQ(w.tab_with(0)->members, people(2, 4));
  EXPECT_FALSE(w.roster().roster_flush_deferred_since());
}

TEST(RosterWindow, CardForAnotherMemberAtOnceAndTheSameMemberOnlyMoves) {
  RosterWindow w;
  chat::ChatUser ann = person(7, "Ann#22", chat::PresenceState::Away);
  ann.presence_id = 77;
  w.join(pub(1033), 0, {ann, person(8, "Bob#5", chat::PresenceState::InGame)});
  ASSERT_TRUE(w.flushed());

  w.point_at(&w.table(), QPoint(40, 20));
  EXPECT_FALSE(w.card_shown()) << "the card waits for the pointer to rest";
  ASSERT_TRUE(desktop_test::spin_until([&] { return w.card_shown(); }, kLong));
  QPointer<app::platform::View> card = w.roster().tooltip_view();
  EXPECT_EQ(w.roster().hovered_member(), 7u);
  EXPECT_EQ(w.roster().tooltip_kind(), TooltipKind::RosterRow);
  EXPECT_EQ(card->frame(), (app::platform::Rect{568, 568, 286, 152})) << "left of the top row, centred on it";
  std::vector<std::string> texts;
  for (auto* v : card->subviews())
    if (auto* label = dynamic_cast<StaticLabel*>(v)) texts.push_back(label->text().toStdString());
  EXPECT_EQ(texts, (std::vector<std::string>{"Ann", "Away", "CHANNEL", "General", "PRESENCE", "Away \xC2\xB7 #77"}));

  // Within the same row: the same card, only moved with its row.
  w.point_at(&w.table(), QPoint(60, 25));
  EXPECT_EQ(w.roster().tooltip_view(), card);
  // Onto the next member: a new card at once.
  w.point_at(&w.table(), QPoint(40, 20 + 53));
  ASSERT_TRUE(w.card_shown());
  EXPECT_NE(w.roster().tooltip_view(), card);
  EXPECT_EQ(w.roster().hovered_member(), 8u);

  // Away from every member: the card goes.
  w.point_away();
  EXPECT_FALSE(w.card_shown());
  EXPECT_EQ(w.roster().tooltip_kind(), TooltipKind::None);

  // An overlay hides a waiting card.
  w.point_at(&w.table(), QPoint(40, 20));
  ASSERT_TRUE(w.roster().pending_tooltip().has_value());
  w.delegate->overlays().present(OverlayKind::Settings, false);
  EXPECT_FALSE(w.roster().pending_tooltip().has_value());
  EXPECT_FALSE(w.card_shown());
}

TEST(RosterWindow, NameInTheTranscriptShowsItsNewestAuthor) {
  RosterWindow w;
  w.join(pub(1033), 0, {person(7, "Ann#22", chat::PresenceState::Available)});
  chat::ChatUser later = person(7, "Ann#22", chat::PresenceState::Busy);
  later.presence_id = 5;
  w.message(0, person(8, "Bob#1", chat::PresenceState::Available), "yo");
  w.message(0, person(7, "Ann#22", chat::PresenceState::Available), "hi");
  w.message(0, later, "brb");
  const std::optional<QPoint> on_name = w.on_name(7);
  ASSERT_TRUE(on_name);
  w.point_at(w.content(), *on_name);
  ASSERT_TRUE(desktop_test::spin_until([&] { return w.card_shown(); }, kLong));
  EXPECT_EQ(w.roster().tooltip_kind(), TooltipKind::TranscriptName);
  std::vector<std::string> texts;
  for (auto* v : w.roster().tooltip_view()->subviews())
    if (auto* label = dynamic_cast<StaticLabel*>(v)) texts.push_back(label->text().toStdString());
  EXPECT_EQ(texts, (std::vector<std::string>{"Ann", "Busy", "CHANNEL", "General", "PRESENCE", "Busy \xC2\xB7 #5"}))
      << "the newest message's author";
  // A member without a message: the card shown stays.
  w.delegate->roster().track_transcript_hover(99, {100, 400, 30, 16});
  EXPECT_EQ(w.roster().hovered_member(), 7u);
  w.point_away();
  EXPECT_FALSE(w.card_shown());
}

TEST(RosterWindow, NothingBeneathAnOpenPanelIsTriedForACard) {
  RosterWindow w;
  w.join(pub(1033), 0, {person(7, "Ann#22", chat::PresenceState::Available)});
  w.message(0, person(7, "Ann#22", chat::PresenceState::Available), "hi");
  ASSERT_TRUE(w.flushed());
  const std::optional<QPoint> name = w.on_name(7);
  ASSERT_TRUE(name);
  w.delegate->overlays().present(OverlayKind::Settings, false);
  // The pointer wanders over the transcript's names and the roster's rows
  // beneath the panel: no card is shown or even waited for, and the roster
  // does not count as under the pointer.
  for (int step = 0; step < 4; ++step) {
    w.point_at(w.content(), *name + QPoint(step, 0));
    EXPECT_FALSE(w.roster().pending_tooltip().has_value()) << "name, step " << step;
    w.point_at(&w.table(), QPoint(40 + step, 20));
    EXPECT_FALSE(w.roster().pending_tooltip().has_value()) << "row, step " << step;
    EXPECT_FALSE(w.roster().pointer_over_roster());
  }
  EXPECT_FALSE(w.roster().tooltip_timer() && w.roster().tooltip_timer()->isActive());
  EXPECT_FALSE(w.card_shown());
}

TEST(RosterWindow, ANewRosterStartsAtItsTopAndOnlyAReaderAtItsEndStaysThere) {
  RosterWindow w;
  w.join(pub(1033), 0, people(2, 32));
  ASSERT_TRUE(w.flushed());
  app::platform::ScrollView& scroll = *w.roster().roster_scroll_view.get();
  QScrollBar& scroller = *scroll.scroller();
  const auto at_top = [&] { return scroll.visible_rect().y == 0; };
  const auto at_end = [&] {
    const app::platform::Rect v = scroll.visible_rect();
    return v.y > 0 && v.y + v.height >= scroll.document_rect().height - 1;
  };
  EXPECT_TRUE(at_top()) << "the first list of a channel shows its first members";
  EXPECT_EQ(w.row_name(0), "M1002");

  // A reader who dragged the scroller to the end keeps seeing the end as
  // members come; back at the top, the top stays.
  scroller.setValue(scroller.maximum());
  ASSERT_TRUE(at_end());
  w.chat(ChatEvent::Roster{people(2, 34), true, 0});
  ASSERT_TRUE(w.flushed());
  EXPECT_TRUE(at_end());
  scroller.setValue(0);
  w.chat(ChatEvent::Roster{people(2, 36), true, 0});
  ASSERT_TRUE(w.flushed());
  EXPECT_TRUE(at_top());

  // General left at its end: another channel's roster, shown for the first
  // time, starts at its top.
  scroller.setValue(scroller.maximum());
  ASSERT_TRUE(at_end());
  w.join(pub(1030), 1, people(100, 130));
  ASSERT_TRUE(w.flushed());
  w.select_tab(1);
  EXPECT_TRUE(at_top());
  EXPECT_EQ(w.row_name(0), "M1100");
}

TEST(RosterWindow, FocusFrameStaysWhileTheWindowIsBehindAnother) {
  RosterWindow w;
  w.join(pub(1033), 0, people(2, 6));
  ASSERT_TRUE(w.flushed());
  w.window()->activateWindow();
  ASSERT_TRUE(desktop_test::spin_until([&] { return w.window()->isActiveWindow(); }, kLong));
  QTest::mouseClick(&w.table(), Qt::LeftButton, {}, w.table().row_view(0)->geometry().center());
  ASSERT_TRUE(w.roster().roster_focused());
  const app::platform::Box& frame = *w.roster().roster_focus_frame.get();
  ASSERT_EQ(frame.border_width(), 2);

  QWidget other;
  other.resize(200, 100);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(desktop_test::spin_until([&] { return !w.window()->isActiveWindow(); }, kLong));
  EXPECT_TRUE(w.roster().roster_focused()) << "the roster is still the window's keyboard focus";
  EXPECT_EQ(frame.border_width(), 2);
  EXPECT_EQ(w.roster().roster_count->text().toStdString(), "type to filter");

  w.window()->activateWindow();
  ASSERT_TRUE(desktop_test::spin_until([&] { return w.window()->isActiveWindow(); }, kLong));
  EXPECT_TRUE(w.roster().roster_focused());
  // Within the window the focus still moves away: Escape with no filter.
  QTest::keyClick(&w.table(), Qt::Key_Escape);
  EXPECT_FALSE(w.roster().roster_focused());
  EXPECT_EQ(frame.border_width(), 0);
}

}  // namespace
