// The main window as the launch builds it: every piece where it belongs at
// the launch size and at the smallest size, the menu's shortcut, the
// account menu, and the pieces that may be built only once.
#include <gtest/gtest.h>

#include <QMenuBar>
#include <QTest>

#include <iomanip>
#include <ostream>

#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/shell/construction.hpp"
#include "app/desktop/roster/roster_table.hpp"
#include "launched.hpp"

namespace app::platform {
// Frames print as numbers in failures.
void PrintTo(const Rect& r, std::ostream* os) {
  *os << std::setprecision(17) << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
}  // namespace app::platform

namespace {

using namespace app::desktop;
using app::platform::Rect;
using app::platform::View;
using desktop_test::Bare;
using desktop_test::Launched;
using desktop_test::settle;
using desktop_test::spin_until;

struct Placed {
  const char* name;
  const View* view;
  Rect at_1180;
  Rect at_min;
};

// A field's frame in a row by the baseline rule, for the font it got.
Rect field_frame(const app::platform::TextField* field, Rect row) {
  return metric_label_frame(row, app::platform::metrics(field->field_font()));
}

// Every piece the window keeps, with the frame in its parent at 1180 x 780
// and after a resize to the smallest size, 964 x 640: the settings panel
// with 10 points around it.
std::vector<Placed> layout(AppDelegateState& s, const ChatController& chat, const ConnectionController& connection,
                           const AccountMenuController& menu, const UpdatePanelController& update,
                           const SocialController& social, const JoinController& join,
                           const SettingsController& settings, const RosterController& roster,
                           const OverlayController& overlays, const ToastController& toasts) {
  const Rect full{0, 0, 1180, 780};
  const Rect small{0, 0, 964, 640};
  constexpr double side = 41.208333333333336;
  auto same = [](const char* name, const View* v, Rect r) { return Placed{name, v, r, r}; };
  std::vector<Placed> out = {
      {"content view", s.window->content_view(), full, small},
      {"chat chrome", chat.chat_chrome.get(), full, small},
      {"tab bar", chat.tab_bar.get(), {0, 737, 1180, 43}, {0, 597, 964, 43}},
      {"account button container",
       menu.account_button->superview(),
       {1138.7916666666667, 738.7916666666666, side, side},
       {922.7916666666667, 598.7916666666666, side, side}},
      same("account button", menu.account_button.get(), {3, 3, 35.208333333333336, 35.208333333333336}),
      {"chat background", chat.chat_background.get(), {26, 90, 806, 624}, {26, 90, 590, 484}},
      {"chat scroll view", chat.chat_scroll_view.get(), {26, 90, 806, 624}, {26, 90, 590, 484}},
      // The transcript is never shorter than its scroll view shows, nor taller
      // while its text is short: the range scrolled is the text's.
      {"transcript", chat.transcript.get(), {0, 0, 806, 624}, {0, 0, 590, 484}},
      {"roster scroll view", roster.roster_scroll_view.get(), {864, 92, 288, 578}, {648, 92, 288, 438}},
      // An empty table fills the part of its scroll view on screen.
      {"roster", roster.roster.get(), {0, 0, 288, 578}, {0, 0, 288, 438}},
      {"roster focus frame", roster.roster_focus_frame.get(), {858, 86, 300, 632}, {642, 86, 300, 492}},
      {"roster heading", roster.roster_heading.get(), {872, 684, 180, 20}, {656, 544, 180, 20}},
      {"roster count", roster.roster_count.get(), {1000, 686, 120, 16}, {784, 546, 120, 16}},
      {"roster filter clear button", roster.roster_filter_clear_button.get(), {1124, 684, 22, 22}, {908, 544, 22, 22}},
      {"composer frame", chat.composer_frame.get(), {22, 22, 1072, 42}, {22, 22, 856, 42}},
      {"composer", chat.composer.get(), field_frame(chat.composer.get(), {34, 22, 1048, 42}),
       field_frame(chat.composer.get(), {34, 22, 832, 42})},
      {"badge box", social.friends_online_badge->superview(), {1143, 60.5, 19, 18}, {927, 60.5, 19, 18}},
      same("friends online badge", social.friends_online_badge.get(), {0, -2, 19, 18}),
      {"toast layer", toasts.toast_layer.get(), {22, 86, 814, 632}, {22, 86, 598, 492}},

      {"account menu overlay", menu.account_menu_overlay.get(), full, small},
      {"account menu panel", menu.account_menu_panel.get(), {888, 536, 292, 196}, {672, 396, 292, 196}},
      same("account menu portrait", menu.account_menu_portrait.get(), {20, 139, 44, 44}),
      same("account menu name", menu.account_menu_name.get(), {80, 162, 194, 23}),
      same("account menu detail", menu.account_menu_detail.get(), {80, 140, 194, 20}),
      same("account menu sign-out button", menu.account_menu_sign_out_button.get(), {16, 16, 260, 42}),
      same("account menu scan", menu.account_menu_scan.get(), {146, 193, 1, 2}),

      same("friends track", social.friends_track.get(), {0, 0, 800, 378}),
      same("friends list pane", social.friends_list_pane.get(), {0, 0, 400, 378}),
      same("friends detail pane", social.friends_detail_pane.get(), {400, 0, 400, 378}),
      same("friends list", social.friends_list.get(), {18, 20, 364, 348}),
      same("friends count", social.friends_count.get(), {214, 294, 116, 18}),
      same("conversation portrait", social.conversation_portrait.get(), {18, 294, 42, 42}),
      same("conversation name", social.conversation_name.get(), {68, 316, 240, 22}),
      same("conversation status", social.conversation_status.get(), {88, 293, 210, 16}),
      same("conversation status icon", social.conversation_status_icon.get(), {68, 297.5, 14, 14}),
      same("conversation scroll", social.conversation_scroll.get(), {18, 66, 364, 208}),
      same("conversation input", social.conversation_input.get(),
           field_frame(social.conversation_input.get(), {30, 20, 340, 36})),

      same("join list", join.join_list.get(), {28, 84, 584, 356}),
      same("join field surround", join.join_field_surround.get(), {28, 458, 584, 48}),
      same("join field", join.join_field.get(), field_frame(join.join_field.get(), {44, 458, 552, 48})),

      same("privacy list", settings.privacy_list.get(), {25, 21, 644, 280}),
      same("privacy count", settings.privacy_count.get(), {476, 341, 190, 20}),

      same("update headline", update.update_ui->headline, {38, 473, 704, 30}),
      same("update summary", update.update_ui->summary, {38, 444, 704, 24}),
      same("update notes", update.update_ui->notes, {0, 0, 680, 248}),
      same("update status", update.update_ui->status, {38, 129, 704, 22}),
      // The silent launch check shows Checking: the bar at 0.08.
      same("update progress fill", update.update_ui->progress_fill, {38, 114, 0.08 * 704, 4}),
      same("update primary", update.update_ui->primary, {594, 25, 148, 42}),
      same("update secondary", update.update_ui->secondary, {448, 25, 136, 42}),

      same("connection progress", connection.connection_progress.get(), {42, 88, 0, 4}),
      same("connection title", connection.connection_title.get(), {42, 142, 400, 24}),
      same("connection detail", connection.connection_detail.get(), {42, 120, 420, 18}),
      same("connection step", connection.connection_step.get(), {338, 66, 160, 16}),
      same("connection button", connection.connection_button.get(), {366, 20, 132, 36}),
      same("disconnect warning detail", connection.disconnect_warning_detail.get(), {34, 140, 552, 48}),
  };
  // The six overlays: overlay and dimmer cover the content view; the panels
  // keep their size, centred, except the friends panel, which keeps its
  // distance to the bottom-right corner. At the smallest size every panel
  // lies inside the window, the settings panel 10 points from each edge.
  const std::pair<OverlayKind, std::pair<Rect, Rect>> modals[] = {
      {OverlayKind::DisconnectWarning, {{280, 235, 620, 310}, {172, 165, 620, 310}}},
      {OverlayKind::Connection, {{320, 265, 540, 250}, {212, 195, 540, 250}}},
      {OverlayKind::Update, {{200, 95, 780, 590}, {92, 25, 780, 590}}},
      {OverlayKind::Join, {{270, 100, 640, 580}, {162, 30, 640, 580}}},
      {OverlayKind::Settings, {{118, 80, 944, 620}, {10, 10, 944, 620}}},
      {OverlayKind::Friends, {{758, 88, 400, 440}, {542, 88, 400, 440}}},
  };
  for (const auto& [kind, frames] : modals) {
    const OverlayViews& o = overlays.views(kind);
    out.push_back({o.overlay.name(), o.overlay.get(), full, small});
    out.push_back({o.dimmer.name(), o.dimmer.get(), full, small});
    out.push_back({o.modal.name(), o.modal.get(), frames.first, frames.second});
  }
  return out;
}

bool content_is(Launched& w, double width, double height) { return w.content()->frame() == Rect{0, 0, width, height}; }

TEST(Window, EveryPieceInPlaceAtBothSizes) {
  desktop_test::LaunchOptions options;
  options.scenes = 1;
  Launched w(options);
  w.window()->show();
  ASSERT_TRUE(content_is(w, 1180, 780));
  const std::vector<Placed> pieces =
      layout(w.state(), w.chat_area(), w.connection(), w.account_menu(), w.update_panel(), w.social(), w.join_dialog(),
             w.settings(), w.roster(), w.overlays(), w.delegate->toasts());
  for (const Placed& p : pieces) {
    ASSERT_NE(p.view, nullptr) << p.name;
    EXPECT_EQ(p.view->frame(), p.at_1180) << p.name;
  }
  w.window()->set_content_size(kMinimumContentSize);
  ASSERT_TRUE(spin_until([&] { return content_is(w, 964, 640); }));
  for (const Placed& p : pieces) EXPECT_EQ(p.view->frame(), p.at_min) << p.name;
  // The window goes no smaller, and back up everything is where it was.
  w.window()->set_content_size({860, 600});
  settle();
  EXPECT_TRUE(content_is(w, 964, 640));
  w.window()->set_content_size({1180, 780});
  ASSERT_TRUE(spin_until([&] { return content_is(w, 1180, 780); }));
  for (const Placed& p : pieces) EXPECT_EQ(p.view->frame(), p.at_1180) << p.name;
}

TEST(Window, SettingsOpensWhollyInsideTheSmallestWindow) {
  Launched w(desktop_test::LaunchOptions{.signed_in = true});
  w.window()->show();
  w.window()->set_content_size(kMinimumContentSize);
  ASSERT_TRUE(spin_until([&] { return content_is(w, 964, 640); }));
  w.delegate->settings().request_settings();
  ASSERT_TRUE(w.open(OverlayKind::Settings));
  const OverlayViews& o = w.overlays().views(OverlayKind::Settings);
  EXPECT_EQ(o.modal->frame(), (Rect{10, 10, 944, 620}));
  // Its halo, 8 points out while it opens, is in the window too.
  for (View* v : o.overlay->subviews())
    if (auto* halo = dynamic_cast<Halo*>(v)) {
      const Rect h = halo->frame();
      EXPECT_GE(h.x, 0);
      EXPECT_GE(h.y, 0);
      EXPECT_LE(h.max_x(), 964);
      EXPECT_LE(h.max_y(), 640);
    }
  // Its close button is on screen and closes it.
  PointerButton* close = nullptr;
  for (View* v : o.modal->subviews())
    if (auto* b = dynamic_cast<PointerButton*>(v); b && b->title() == QStringLiteral("\u00D7")) close = b;
  ASSERT_NE(close, nullptr);
  const Rect x = close->convert_to(close->bounds(), nullptr);
  EXPECT_GE(x.x, 0);
  EXPECT_LE(x.max_x(), 964);
  EXPECT_LE(x.max_y(), 640);
}

TEST(Window, BuiltHiddenWithTheirFirstTexts) {
  Launched w;
  EXPECT_EQ(w.window()->windowTitle(), "Valtrice");
  EXPECT_TRUE(w.chat_area().chat_chrome->hidden());
  EXPECT_DOUBLE_EQ(w.chat_area().chat_chrome->alpha(), 0);
  // The launch check is silent: only the connection it holds shows.
  EXPECT_TRUE(w.open(OverlayKind::Connection));
  EXPECT_FALSE(w.open(OverlayKind::Update));
  EXPECT_TRUE(w.account_menu().account_menu_overlay->hidden());
  EXPECT_EQ(w.roster().roster_heading->text(), "General");
  // The first render: General's members are still loading.
  EXPECT_EQ(w.roster().roster_count->text(), "0 loading");
  EXPECT_EQ(w.social().friends_online_badge->text(), "0");
  EXPECT_TRUE(w.roster().roster_filter_clear_button->hidden());
  EXPECT_FALSE(w.chat_area().composer->is_enabled());
  EXPECT_EQ(w.chat_area().composer->placeholder().string(), "Press Enter to chat");
  EXPECT_EQ(w.account_menu().account_menu_detail->text(), "Offline");
  // The name keeps to its one line, however wide the font that stands in.
  EXPECT_EQ(w.account_menu().account_menu_name->text(), "YOUR BATTLE.NET ACCOUNT");
  EXPECT_LE(w.account_menu().account_menu_name->height_for_width(194), 23);
  EXPECT_FALSE(w.account_menu().account_menu_sign_out_button->is_enabled());
  EXPECT_EQ(w.connection().connection_title->text(), "GETTING READY");
  EXPECT_EQ(w.connection().connection_detail->text(), "Starting the connection.");
  EXPECT_EQ(w.connection().connection_step->text(), "");
  EXPECT_EQ(w.update_panel().update_ui->headline->text(), "Checking for updates\u2026");
  EXPECT_EQ(w.update_panel().update_ui->summary->text(), "Installed 0.1.18");
  // The silent launch check has already turned the panel to Checking.
  EXPECT_EQ(w.update_panel().update_ui->status->text(), "Contacting the update service\u2026");
  EXPECT_EQ(w.update_panel().update_ui->primary->title(), "CHECKING");
  EXPECT_FALSE(w.update_panel().update_ui->primary->is_enabled());
  EXPECT_EQ(w.update_panel().update_ui->secondary->title(), "CANCEL");
  EXPECT_TRUE(w.chat_area().transcript->plain_text().contains("Welcome to Valtrice."));
  // The tab bar holds the General tab and the join button.
  QStringList titles;
  for (View* v : w.chat_area().tab_bar->subviews())
    if (auto* b = dynamic_cast<PointerButton*>(v)) titles << b->title();
  EXPECT_EQ(titles, (QStringList{"GENERAL", "+"}));
}

TEST(Window, SettingsShortcutAndMenuItems) {
  Launched w(desktop_test::LaunchOptions{.signed_in = true});
  w.window()->show();
  w.window()->activateWindow();
  ASSERT_TRUE(spin_until([&] { return w.window()->isActiveWindow(); }));
  QStringList items;
  for (QAction* menu : w.window()->menuBar()->actions())
    for (QAction* item : menu->menu()->actions())
      if (!item->isSeparator()) items << item->text() + "|" + item->shortcut().toString();
  EXPECT_EQ(items, (QStringList{"About Valtrice|", "Settings\u2026|Ctrl+,", "Check for Updates\u2026|",
                                "Quit Valtrice|Ctrl+Q", "Undo|Ctrl+Z", "Redo|Ctrl+Shift+Z", "Cut|Ctrl+X", "Copy|Ctrl+C",
                                "Paste|Ctrl+V", "Select All|Ctrl+A"}));

  QTest::keyClick(w.window(), Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_TRUE(w.open(OverlayKind::Settings));
  w.delegate->settings().close_settings();
  settle();
  EXPECT_FALSE(w.open(OverlayKind::Settings));
  // Refused while another panel is up.
  w.delegate->join().begin_join();
  ASSERT_TRUE(w.open(OverlayKind::Join));
  QTest::keyClick(w.window(), Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_FALSE(w.open(OverlayKind::Settings));
}

// "Settings…" and "Check for Updates…" never do nothing, and alike: while
// another panel is up the menu shows both disabled; over the chat each
// opens its panel, and Ctrl+, opens Settings once the panel that was up
// has closed. The menu is opened and the item chosen with the pointer, as
// a user does.
TEST(Window, PanelItemsAreDisabledWhileAPanelIsUp) {
  struct Item {
    QString title;
    OverlayKind panel;
  };
  for (const Item& row : {Item{QStringLiteral("Settings\u2026"), OverlayKind::Settings},
                          Item{QStringLiteral("Check for Updates\u2026"), OverlayKind::Update}}) {
    SCOPED_TRACE(row.title.toStdString());
    Launched w(desktop_test::LaunchOptions{.signed_in = true});
    w.window()->show();
    w.window()->activateWindow();
    ASSERT_TRUE(spin_until([&] { return w.window()->isActiveWindow(); }));
    QMenuBar* bar = w.window()->menuBar();
    QAction* app_menu = bar->actions().front();
    QAction* item = nullptr;
    for (QAction* a : app_menu->menu()->actions())
      if (a->text() == row.title) item = a;
    ASSERT_NE(item, nullptr);
    // Opens the menu with a click on its title and clicks the item; false
    // when the item was not there to click.
    auto choose = [&] {
      QMenu* menu = app_menu->menu();
      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(app_menu).center());
      if (!spin_until([&] { return menu->isVisible(); }, 1000)) return false;
      const bool enabled = item->isEnabled();
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
      if (menu->isVisible()) menu->hide();
      settle();
      // The window is the active one again once its menu has gone, as a
      // window manager makes it.
      w.window()->activateWindow();
      spin_until([&] { return w.window()->isActiveWindow(); });
      return enabled;
    };

    w.delegate->join().begin_join();
    ASSERT_TRUE(w.open(OverlayKind::Join));
    EXPECT_FALSE(choose()) << "disabled while the join dialog is open";
    EXPECT_TRUE(w.open(OverlayKind::Join));
    EXPECT_FALSE(w.open(row.panel));

    w.delegate->join().close_join_channel();
    ASSERT_TRUE(spin_until([&] { return !w.delegate->overlays().any_visible(); }));
    QTest::keyClick(w.window(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(w.open(OverlayKind::Settings)) << "Ctrl+, is not left off";
    w.delegate->settings().close_settings();
    ASSERT_TRUE(spin_until([&] { return !w.delegate->overlays().any_visible(); }));
    EXPECT_TRUE(choose());
    EXPECT_TRUE(spin_until([&] { return w.open(row.panel); }));
  }
}

// A click at a point of the content view (bottom-left coordinates), sent to
// whatever lies under it, as the window would.
QWidget* click(Launched& w, app::platform::Point p) {
  const QPoint at(int(p.x), int(w.content()->height() - p.y));
  QWidget* target = w.content()->childAt(at);
  if (target) QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(w.content(), at));
  return target;
}

TEST(Window, ClickOutsideTheAccountMenuOnlyClosesIt) {
  Launched w(desktop_test::LaunchOptions{.signed_in = true});
  w.chat_area().chat_chrome->set_hidden(false);
  w.chat_area().chat_chrome->set_alpha(1);
  w.window()->show();
  const app::platform::Point friends_button{1130, 43};
  // The point lies over the friends button.
  click(w, friends_button);
  settle();
  ASSERT_TRUE(w.open(OverlayKind::Friends));
  w.delegate->social().close_friends();
  settle();
  ASSERT_FALSE(w.delegate->overlays().any_visible());

  click(w, {1159, 759});  // the account button
  ASSERT_FALSE(w.account_menu().account_menu_overlay->hidden());
  settle();
  EXPECT_DOUBLE_EQ(w.account_menu().account_menu_panel->alpha(), 1);
  EXPECT_EQ(w.account_menu().account_menu_scan->frame(), (Rect{10, 193, 272, 2}));
  click(w, friends_button);
  settle();
  EXPECT_TRUE(w.account_menu().account_menu_overlay->hidden());
  EXPECT_FALSE(w.open(OverlayKind::Friends)) << "the click reached nothing else";
  EXPECT_DOUBLE_EQ(w.account_menu().account_menu_panel->alpha(), 1) << "ready for the next opening";

  // The account button toggles the menu.
  click(w, {1159, 759});
  ASSERT_FALSE(w.account_menu().account_menu_overlay->hidden());
  w.delegate->account_menu().toggle();
  settle();
  EXPECT_TRUE(w.account_menu().account_menu_overlay->hidden());
  // Nothing opens it while a panel is up.
  w.delegate->settings().request_settings();
  w.delegate->account_menu().toggle();
  EXPECT_TRUE(w.account_menu().account_menu_overlay->hidden());
}

TEST(Window, ToastLayerLetsClicksThroughBetweenCards) {
  Launched w(desktop_test::LaunchOptions{.signed_in = true});
  w.chat_area().chat_chrome->set_hidden(false);
  w.chat_area().chat_chrome->set_alpha(1);
  w.window()->show();
  // A point over the transcript, under the toast layer.
  const QPoint over_transcript(400, 400);
  auto under = [&] { return w.content()->childAt(over_transcript); };
  ASSERT_NE(under(), nullptr);
  EXPECT_TRUE(w.chat_area().chat_scroll_view->isAncestorOf(under())) << "no cards: the transcript gets the pointer";
  auto* card = new View({0, 0, 412, 96});
  w.delegate->toasts().toast_layer->add_subview(card);
  settle();
  EXPECT_EQ(w.content()->childAt(card->mapTo(w.content(), QPoint(10, 10))), card);
  EXPECT_TRUE(w.chat_area().chat_scroll_view->isAncestorOf(under())) << "beside the card it still does";
  card->set_hidden(true);
  settle();
  EXPECT_NE(w.content()->childAt(card->mapTo(w.content(), QPoint(10, 10))), card);
}

TEST(Window, SignOutOnlyWhenConnected) {
  Launched w;
  auto& s = w.state();
  using app::connection::ConnectionStage;
  for (auto stage : {ConnectionStage::Offline, ConnectionStage::SigningIn, ConnectionStage::FindingGame,
                     ConnectionStage::Connecting, ConnectionStage::JoiningChat, ConnectionStage::Connected}) {
    s.model.set_stage(stage);
    w.delegate->account_menu().refresh();
    EXPECT_EQ(w.account_menu().account_menu_sign_out_button->is_enabled(), stage == ConnectionStage::Connected)
        << int(stage);
  }
}

TEST(WindowDeathTest, EveryPieceIsBuiltOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  using Build = void (*)(AppDelegate&, View*);
  const std::pair<Build, const char*> twice[] = {
      {build_chat_area, "tab bar is built once"},
      {[](AppDelegate& d, View* c) { d.account_menu().build(d, c); }, "account menu portrait is built once"},
      {[](AppDelegate& d, View* c) { d.social().build_friends_panel(d, d.overlays(), c); },
       "conversation portrait is built once"},
      {[](AppDelegate& d, View* c) { d.join().build_join_dialog(d, d.overlays(), c); }, "join list is built once"},
      {[](AppDelegate& d, View* c) { d.settings().build_settings_panel(d, c); }, "privacy list is built once"},
      {[](AppDelegate& d, View* c) { d.update().build_update_panel(d, d.overlays(), c); }, "update UI is built once"},
      {[](AppDelegate& d, View* c) { d.connection().build_connection_overlay(d, d.overlays(), c); },
       "connection progress is built once"},
      {[](AppDelegate& d, View* c) { d.connection().build_disconnect_warning(d, d.overlays(), c); },
       "disconnect warning detail is built once"},
  };
  for (const auto& [build, message] : twice) {
    EXPECT_DEATH(
        {
          desktop_test::app();
          Bare b;
          build(b.delegate, &b.content);
          build(b.delegate, &b.content);
        },
        message);
  }
  EXPECT_DEATH(
      {
        desktop_test::app();
        Bare b;
        auto* plate = new app::platform::Box({0, 0, 56, 42});
        auto* friends = new PointerButton("", &b.delegate, Trigger());
        friends->set_plate(plate);
        friends->set_plate(plate);
      },
      "plate is initialized once");
  EXPECT_DEATH(
      {
        desktop_test::app();
        Bare b;
        b.delegate.start_launch_check();
      },
      "update UI is built before the startup check");
  EXPECT_DEATH(
      {
        desktop_test::app();
        Bare b;
        b.delegate.did_finish_launching(nullptr);
      },
      "launch notification must belong to NSApplication");
}

TEST(WindowDeathTest, WindowAndTimerAreStoredOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        desktop_test::app();
        Bare b;
        b.delegate.state().window.set(nullptr);
        b.delegate.did_finish_launching(&desktop_test::app());
      },
      "window is built once");
  EXPECT_DEATH(
      {
        desktop_test::app();
        Bare b;
        b.delegate.state().poll_timer.set(nullptr);
        b.delegate.did_finish_launching(&desktop_test::app());
      },
      "timer is built once");
}

}  // namespace
