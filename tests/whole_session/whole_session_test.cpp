// One user's whole session, as the user meets it: the real window, its
// delegate and its network thread against the local service's Game
// Service, sign-in page and chat server with its simulated world, all on
// loopback. The test acts only through input events on the window's
// widgets (clicks, keys, typing) and checks only what the window shows.

#include <QTemporaryDir>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "app/connection/network_thread.hpp"
#include "app/connection/session.hpp"
#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/controls/modal_window.hpp"
#include "app/desktop/controls/resources.hpp"
#include "app/desktop/roster/roster_table.hpp"
#include "app/desktop/store/settings.hpp"
#include "app/desktop/settings/settings_controls.hpp"
#include "app/platform/button.hpp"
#include "app/platform/image_view.hpp"
#include "app/platform/text_view.hpp"
#include "app/web_auth/web_authenticator.hpp"
#include "chat_records.hpp"
#include "club_records.hpp"
#include "connection_app.hpp"
#include "live_start.hpp"
#include "launched.hpp"
#include "live_chat_server.hpp"
#include "simulation.hpp"
#include "social_records.hpp"
#include "user.hpp"

namespace {

using app::connection::ClientCommand;
using app::desktop::OverlayKind;
using namespace whole_session;

// The local service's servers and world, in this process so the test can
// make the service act (drop the connection, send a line) when the story
// needs it.
struct Services : connection_test::Services {
  Services() : connection_test::Services(world()) {}

  static peers::ServerWorld world() {
    peers::ServerWorld w = local_service::simulated_world(12);
    // Two groups whose invitations the user answers.
    w.known_clubs.push_back({12, "Char", 1, 8, false});
    w.known_clubs.push_back({13, "Tarsonis", 1, 4, false});
    // A friend, listed in the channels too, answers whispers from her own
    // character, which the service names as hers (Artanis#1 plays Artanis).
    w.whisperer = friend_toon();
    w.whisper_reply = "on my way";
    // A stranger who goes by the friend's name: the server finds them when
    // asked for that name, tells their presence when asked, and they answer
    // whispers to it.
    w.resolved_handle = {1, 0x5332, 1, 4242};
    w.temporary_presence_update = true;
    w.presence_update =
        peers::presence_update_of({.local = kStrangerPresence, .account = 99, .toon = w.resolved_handle, .away = true});
    w.presence_toons[kStrangerPresence] = stranger_toon();
    return w;
  }
  // A member of every channel, who is nobody's friend.
  static constexpr std::uint32_t kMemberPresence = 304;
  static native::model::ToonFullName member_toon() { return {1, 0x5332, 1, "Vorazun"}; }
  static constexpr std::uint32_t kFriendPresence = 301;
  static constexpr std::uint32_t kStrangerPresence = 400;
  static native::model::ToonFullName friend_toon() { return {1, 0x5332, 1, "Artanis"}; }
  static native::model::ToonFullName stranger_toon() { return {1, 0x5332, 1, "Artanis#5678"}; }

  // Someone whispers the user from that character.
  void whisper_from(const native::model::ToonFullName& toon, const std::string& text) {
    chat.push([toon, text](const auto& p, const auto&) -> error::Result<std::vector<peers::Bytes>> {
      auto record = peers::records::whisper(p, {toon, text}, false);
      if (!record) return error::fail(record.error());
      return std::vector<peers::Bytes>{std::move(*record)};
    });
  }

  // How many members every channel lists, the user among them.
  static std::size_t chat_members() { return world().members.size() + 1; }

  // Sends where everyone stands and the account's friends list, as the
  // service does once the user is signed in.
  void send_friends() {
    chat.push(local_service::Simulation(1, world()).presences());
    chat.push(local_service::Simulation::friends_list());
  }

  // Invites the user to the group of that id.
  void invite(std::uint32_t group) {
    chat.push([group](const auto& p, const auto&) -> error::Result<std::vector<peers::Bytes>> {
      auto record = peers::records::club_invite(p, {group, 0x5332});
      if (!record) return error::fail(record.error());
      return std::vector<peers::Bytes>{std::move(*record)};
    });
  }
};

// The program as start-up makes it: its images, settings, network thread,
// delegate and window; no updater, so the first connection starts at once.
struct Program {
  QTemporaryDir dir;
  std::unique_ptr<app::desktop::SettingsDefaults> defaults;
  std::unique_ptr<app::desktop::AppDelegate> delegate;

  explicit Program(const Services& services) {
    defaults = std::make_unique<app::desktop::SettingsDefaults>(dir.filePath("v.conf"));
    // A user who kept a second channel open last time.
    app::desktop::write_open_channels(*defaults, {chat::ChatChannel::Public{1033}, chat::ChatChannel::Public{1034}});
    auto state = std::make_unique<app::desktop::AppDelegateState>();
    auto ends = app::connection::spawn_client(app::connection::session_runner(services.options()));
    state->commands = std::move(ends.commands);
    *state->events.borrow_mut() = std::move(ends.events);
    state->assets = app::desktop::load_assets();
    state->chat_background_index =
        app::desktop::chat_background_index(*defaults, state->assets.chat_backgrounds.size());
    *state->model.tabs_cell().borrow_mut() = app::desktop::restore_open_channels(*defaults, "1:00 PM");
    *state->portraits.borrow_mut() = app::desktop::load_portrait_atlases();
    auto log = std::make_shared<desktop_test::FakeUpdater::Log>();
    delegate = std::make_unique<app::desktop::AppDelegate>(
        std::move(state), *defaults,
        std::make_unique<desktop_test::FakeUpdater>(log, false, std::vector<std::string>{}));
    delegate->did_finish_launching(&desktop_test::app());
  }
  ~Program() {
    auto& s = delegate->state();
    s.poll_timer->stop();
    (void)s.commands.send(ClientCommand::Shutdown{});
    (void)s.commands.send(ClientCommand::Shutdown{});
    wait_until([&] {
      auto event = s.events.borrow_mut()->try_recv();
      return !event && event.error() == app::connection::TryRecvError::Disconnected;
    });
    delete s.window.get();
  }

  QWidget* window() { return delegate->state().window.get(); }
  app::web_auth::WebAuthenticator* login() {
    return dynamic_cast<app::web_auth::WebAuthenticator*>(delegate->web_login().login());
  }
  bool overlay_open(OverlayKind kind) { return on_screen(delegate->overlays().views(kind).overlay.get()); }
};

// Types into the sign-in page as a user does: a click into the password
// field, the password, Return.
void sign_in_on_page(QWebEngineView* view, const QString& password) {
  std::optional<QPoint> field;
  view->page()->runJavaScript(
      "(() => { const r = document.getElementById('password').getBoundingClientRect();"
      " return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]; })()",
      [&](const QVariant& v) {
        const auto xy = v.toList();
        if (xy.size() == 2) field = QPoint(xy[0].toInt(), xy[1].toInt());
      });
  ASSERT_TRUE(wait_until([&] { return field.has_value(); })) << "the page has no password field";
  QWidget* input = view->focusProxy() ? view->focusProxy() : view;
  QTest::mouseClick(input, Qt::LeftButton, {}, *field);
  QTest::keyClicks(input, password);
  QTest::keyClick(input, Qt::Key_Return);
}

// The settings panel's sidebar button of that page.
QWidget* settings_page_button(QWidget* window, const QString& title) {
  for (auto* b : widgets<app::desktop::SettingsPageButton>(window))
    if (on_screen(b) && b->attributed_title().string() == title) return b;
  return nullptr;
}

// Opens JOIN A CHANNEL with the tab strip's +, types `typed` into its field
// and chooses the row `name` once it is listed: a click selects it, a click
// on the selected row joins it.
testing::AssertionResult join_through_dialog(Program& program, const QString& typed, const QString& name) {
  QWidget* window = program.window();
  click(button(window, "+"));
  if (!wait_until([&] { return program.overlay_open(OverlayKind::Join) && shows_text(window, "JOIN A CHANNEL"); }))
    return testing::AssertionFailure() << "no join dialog";
  click(find_view<app::platform::TextField>(window, "join field")->line_edit());
  QTest::keyClicks(find_view<app::platform::TextField>(window, "join field")->line_edit(), typed);
  QPointer<QWidget> row;
  if (!wait_until(
          [&] { return (row = label(find_view<app::platform::ScrollView>(window, "join list"), name)) != nullptr; }))
    return testing::AssertionFailure()
           << "no row " << name.toStdString() << " in\n"
           << shown_texts(find_view<app::platform::ScrollView>(window, "join list")).toStdString();
  click_over(window, row);
  // The list is drawn anew with the row selected, unless the click joined.
  if (!wait_until([&] { return !row || !program.overlay_open(OverlayKind::Join); }))
    return testing::AssertionFailure() << "the click changed nothing";
  if (program.overlay_open(OverlayKind::Join))
    click_over(window, label(find_view<app::platform::ScrollView>(window, "join list"), name));
  if (!wait_until([&] { return !program.overlay_open(OverlayKind::Join); }))
    return testing::AssertionFailure() << "the dialog stayed open";
  if (!wait_until([&] { return button(window, name) != nullptr; }))
    return testing::AssertionFailure() << "no tab " << name.toStdString() << "\n"
                                       << shown_buttons(window).toStdString();
  return testing::AssertionSuccess();
}

// The names on the roster's shown rows, top down.
std::vector<QString> roster_names(Program& program) {
  auto* table = find_view<app::desktop::RosterTable>(program.window(), "roster");
  std::vector<QString> out;
  for (int row = 0; row < table->number_of_rows(); ++row) {
    const auto texts = own_texts(table->row_view(row));
    if (!texts.empty() && on_screen(table->row_view(row))) out.push_back(texts.front());
  }
  return out;
}

// What the member card reads, or nothing while none is up.
std::vector<QString> card_texts(Program& program) {
  return own_texts(find_view<QWidget>(program.window(), "member card"));
}

// The card of the group invitation naming `group`, or null.
QWidget* invitation_card(QWidget* window, const QString& group) {
  for (auto* l : widgets<app::platform::Label>(window))
    if (on_screen(l) && l->text() == group && button(l->parentWidget(), "Accept")) return l->parentWidget();
  return nullptr;
}

// How many times `text` occurs in the current transcript.
int transcript_count(Program& program, const QString& text) {
  const auto* transcript = find_view<app::platform::TextView>(program.window(), "transcript");
  return transcript ? int(transcript->plain_text().count(text)) : 0;
}

TEST(WholeSession, OneUsersSessionThroughTheWindow) {
  connection_test::prepare();
  Services services;
  Program program(services);
  QWidget* window = program.window();
  window->show();
  auto& s = program.delegate->state();
  const auto texts = [&] { return (shown_texts(window) + shown_buttons(window)).toStdString(); };

  // Sign in through the web login page.
  ASSERT_TRUE(wait_until([&] { return shows_text(window, "SIGNING IN"); })) << texts();
  ASSERT_TRUE(wait_until(
      [&] { return program.login() && program.login()->web_view()->page()->title().startsWith("Sign in"); }));
  ASSERT_TRUE(program.login()->window()->isVisible());
  sign_in_on_page(program.login()->web_view(), "secret");

  // The overlay walks to CONNECTED and goes; both channels are up.
  ASSERT_TRUE(wait_until([&] { return shows_text(window, "CONNECTED"); })) << texts();
  ASSERT_TRUE(wait_until([&] { return !program.overlay_open(OverlayKind::Connection); }));
  EXPECT_EQ(program.login(), nullptr) << "the login window closed";
  services.send_friends();
  ASSERT_TRUE(wait_until([&] { return button(window, "General") && button(window, "New Player"); })) << texts();
  // The login window is gone; the main window is the active one again, as
  // a window manager makes it.
  window->activateWindow();
  ASSERT_TRUE(wait_until([&] { return QApplication::activeWindow() == window; }));

  // A public channel chosen by name and a group found by search, each in a
  // tab of its own with its members listed.
  const QString everyone = QString("%1 online").arg(Services::chat_members());
  ASSERT_TRUE(join_through_dialog(program, "Hero", "Hero League"));
  EXPECT_TRUE(wait_until([&] { return shows_text(window, "Hero League") && shows_text(window, everyone); })) << texts();
  ASSERT_TRUE(join_through_dialog(program, "Korh", "Korhal"));
  EXPECT_TRUE(wait_until([&] { return shows_text(window, "Korhal") && shows_text(window, everyone); })) << texts();
  click(button(window, "General"));
  ASSERT_TRUE(wait_until([&] { return shows_text(window, "General") && shows_text(window, everyone); })) << texts();

  // A line sent from the composer shows once, also after the server's copy
  // (a member's line sent after it shows that the copy has been read).
  click(find_view<app::platform::TextField>(window, "composer")->findChild<QLineEdit*>());
  type_and_return("hello from the whole session");
  ASSERT_TRUE(wait_until([&] { return transcript_count(program, "hello from the whole session") > 0; }))
      << find_view<app::platform::TextView>(window, "transcript")->plain_text().toStdString()
      << " composer: " << find_view<app::platform::TextField>(window, "composer")->text().toStdString()
      << " focus: " << (QApplication::focusWidget() ? typeid(*QApplication::focusWidget()).name() : "none");
  ASSERT_TRUE(services.chat.wait_for_requests("message", 1, std::chrono::seconds(30)));
  services.chat.push_to_channel(0, [](const auto& p, const auto&) -> error::Result<std::vector<peers::Bytes>> {
    auto record = peers::records::chat_message(p, native::model::ChatMessage{0, 201, "seen after your line"});
    if (!record) return error::fail(record.error());
    return std::vector<peers::Bytes>{std::move(*record)};
  });
  ASSERT_TRUE(wait_until([&] { return transcript_count(program, "seen after your line") > 0; }));
  EXPECT_EQ(transcript_count(program, "hello from the whole session"), 1);

  // Typing on the roster filters it; resting the pointer on a member, or on
  // a member's name in the transcript, shows the member card.
  click_over(window, find_view<app::platform::Label>(window, "roster heading"));
  QTest::keyClicks(QApplication::focusWidget(), "kar");
  ASSERT_TRUE(wait_until([&] { return shows_text(window, "General  /  kar"); })) << texts();
  ASSERT_TRUE(wait_until([&] { return roster_names(program) == std::vector<QString>{"Karax"}; }))
      << roster_names(program).size() << " rows";
  point_at(find_view<app::desktop::RosterTable>(window, "roster")->row_view(0),
           find_view<app::desktop::RosterTable>(window, "roster")->row_view(0)->rect().center());
  ASSERT_TRUE(wait_until([&] { return !card_texts(program).empty(); }));
  EXPECT_EQ(card_texts(program).front(), "Karax");
  EXPECT_EQ(std::ranges::count(card_texts(program), QString("General")), 1) << "the channel it is listed in";
  point_at(nullptr, {});
  ASSERT_TRUE(wait_until([&] { return card_texts(program).empty(); }));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  // Escape clears the filter, and a second one leaves the roster.
  ASSERT_TRUE(wait_until([&] { return shows_text(window, "type to filter") && roster_names(program).size() > 1; }))
      << texts();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  ASSERT_TRUE(wait_until([&] { return shows_text(window, everyone); })) << texts();
  // Artanis's name (member 201) on the line above: found by the
  // transcript's own hit test, as the pointer finds it.
  QWidget* content = s.window->content_view();
  std::optional<QPoint> on_name;
  for (int y = content->height() - 100; y > 60 && !on_name; y -= 3)
    for (int x = 30; x < 500 && !on_name; x += 3)
      if (const auto hit = program.delegate->chat().user_handle_at_point(
              {double(x), double(y)}, program.delegate->state().window->content_view());
          hit && hit->first == 201)
        on_name = QPoint(x, content->height() - y);
  ASSERT_TRUE(on_name) << "Artanis's name is not in the transcript";
  point_at(content, *on_name);
  ASSERT_TRUE(wait_until([&] { return !card_texts(program).empty(); }));
  EXPECT_EQ(card_texts(program).front(), "Artanis");
  point_at(nullptr, {});
  ASSERT_TRUE(wait_until([&] { return card_texts(program).empty(); }));

  // A whisper to a friend from the friends panel; the friend's answer shows
  // in the conversation, on the friend's side.
  QWidget* friends_button = button_showing(window, "Friends and private messages");
  ASSERT_NE(friends_button, nullptr) << shown_buttons(window).toStdString();
  click(friends_button);
  ASSERT_TRUE(wait_until([&] { return shows_text(window, "SOCIAL"); })) << texts();
  app::platform::Button* friend_row = nullptr;
  ASSERT_TRUE(wait_until([&] {
    return (friend_row = button_showing(window, "Click to write a private message", "Artanis")) != nullptr;
  })) << texts();
  click(friend_row);
  ASSERT_TRUE(wait_until([&] { return shows_text(window, "No messages with Artanis yet."); })) << texts();
  click(find_view<app::platform::TextField>(window, "conversation input")->line_edit());
  type_and_return("glhf tonight?");
  auto* conversation = find_view<app::platform::ScrollView>(window, "conversation scroll");
  ASSERT_TRUE(wait_until([&] { return label(conversation, "glhf tonight?") && label(conversation, "on my way"); }))
      << shown_texts(conversation).toStdString();
  EXPECT_EQ(label(conversation, "glhf tonight?")->alignment(), app::platform::TextAlignment::Right);
  EXPECT_EQ(label(conversation, "on my way")->alignment(), app::platform::TextAlignment::Left);
  EXPECT_EQ(find_view<app::platform::Label>(window, "conversation status")->text(), "Available")
      << "her presence, as her answer came from her character";
  const auto last_addressee = [&] {
    std::optional<std::uint32_t> id;
    for (const auto& request : services.chat.requests())
      if (request.whisper) id = request.whisper->id;
    return id;
  };
  EXPECT_EQ(last_addressee(), Services::kFriendPresence) << "sent to her presence";
  click_over(window, friends_button);
  ASSERT_TRUE(wait_until([&] { return !program.overlay_open(OverlayKind::Friends); }));

  // A stranger who goes by the friend's name whispers: the friend's
  // conversation stays hers, the stranger has one of their own, and each
  // reply reaches whoever it answers.
  services.whisper_from(Services::stranger_toon(), "are you there, old friend?");
  click(friends_button);
  app::platform::Button* stranger_row = nullptr;
  ASSERT_TRUE(wait_until([&] {
    return (stranger_row = button_showing(window, "Open this conversation", "Artanis#5678 (not a friend)")) != nullptr;
  })) << texts();
  EXPECT_NE(button_showing(window, "Open this conversation", "Artanis#1"), nullptr)
      << "both go by Artanis: each row shows its number, and the stranger's says he is no friend\n"
      << texts();
  click(stranger_row);
  ASSERT_TRUE(wait_until([&] { return label(conversation, "are you there, old friend?") != nullptr; }))
      << shown_texts(conversation).toStdString();
  EXPECT_EQ(label(conversation, "glhf tonight?"), nullptr);
  EXPECT_EQ(find_view<app::platform::Label>(window, "conversation status")->text(), "Away")
      << "the stranger's own presence, not the friend's";
  click(find_view<app::platform::TextField>(window, "conversation input")->line_edit());
  type_and_return("who is asking?");
  ASSERT_TRUE(wait_until([&] { return label(conversation, "who is asking?") && label(conversation, "on my way"); }))
      << shown_texts(conversation).toStdString();
  EXPECT_EQ(last_addressee(), Services::kStrangerPresence) << "sent to the stranger's presence";
  click(button_showing(window, "Back to the friends list"));
  app::platform::Button* friend_conversation = nullptr;
  ASSERT_TRUE(wait_until([&] {
    return (friend_conversation = button_showing(window, "Open this conversation", "Artanis#1")) != nullptr;
  }));
  click(friend_conversation);
  ASSERT_TRUE(wait_until([&] { return label(conversation, "glhf tonight?") != nullptr; }));
  EXPECT_EQ(label(conversation, "are you there, old friend?"), nullptr);
  EXPECT_EQ(label(conversation, "who is asking?"), nullptr);
  // She writes again from her character, unasked: her conversation, and the
  // reply goes to her.
  services.whisper_from(Services::friend_toon(), "the stranger is not me");
  ASSERT_TRUE(wait_until([&] { return label(conversation, "the stranger is not me") != nullptr; }))
      << shown_texts(conversation).toStdString();
  EXPECT_EQ(find_view<app::platform::Label>(window, "conversation status")->text(), "Available");
  click(find_view<app::platform::TextField>(window, "conversation input")->line_edit());
  type_and_return("I know");
  ASSERT_TRUE(wait_until([&] { return label(conversation, "I know") != nullptr; }));
  EXPECT_EQ(last_addressee(), Services::kFriendPresence) << "sent to her presence";
  click(button_showing(window, "Back to the friends list"));

  // A member who is nobody's friend whispers: his row, marked so, and his
  // conversation show him as the roster does, and a reply reaches him.
  services.whisper_from(Services::member_toon(), "gl on the ladder");
  app::platform::Button* member_row = nullptr;
  ASSERT_TRUE(wait_until([&] {
    return (member_row = button_showing(window, "Open this conversation", "Vorazun (not a friend)")) != nullptr;
  })) << texts();
  const auto portrait_of = [&](QWidget* row) -> app::platform::ImageRef {
    for (auto* view : widgets<app::platform::ImageView>(row))
      if (view->image() && view->image() != s.assets.frame) return view->image();
    return nullptr;
  };
  EXPECT_NE(portrait_of(member_row), nullptr);
  EXPECT_NE(portrait_of(member_row), s.assets.friend_placeholder) << "his portrait, as the roster shows it";
  click(member_row);
  ASSERT_TRUE(wait_until([&] { return label(conversation, "gl on the ladder") != nullptr; }))
      << shown_texts(conversation).toStdString();
  EXPECT_EQ(find_view<app::platform::Label>(window, "conversation status")->text(), "Available");
  EXPECT_NE(program.delegate->social().conversation_portrait->image(), s.assets.friend_placeholder);
  click(find_view<app::platform::TextField>(window, "conversation input")->line_edit());
  type_and_return("want to practice?");
  ASSERT_TRUE(wait_until([&] { return label(conversation, "want to practice?") && label(conversation, "on my way"); }))
      << shown_texts(conversation).toStdString();
  EXPECT_EQ(last_addressee(), Services::kMemberPresence) << "sent to his presence";

  // A whisper to a friend who is nowhere online cannot go out: the
  // conversation keeps what was written and says why, as the channel does.
  click(button_showing(window, "Back to the friends list"));
  app::platform::Button* offline_row = nullptr;
  ASSERT_TRUE(wait_until([&] {
    return (offline_row = button_showing(window, "Click to write a private message", "Tassadar")) != nullptr;
  })) << texts();
  click(offline_row);
  ASSERT_TRUE(wait_until([&] { return shows_text(window, "No messages with Tassadar yet."); })) << texts();
  click(find_view<app::platform::TextField>(window, "conversation input")->line_edit());
  type_and_return("are you around?");
  // The line shows as sent at once, as any whisper does.
  ASSERT_TRUE(wait_until([&] { return label(conversation, "are you around?") != nullptr; }))
      << shown_texts(conversation).toStdString();
  // The session gives up ten seconds later, when a record comes, and says
  // why in words the user reads.
  const QString failed = "whisper to Tassadar#22 failed: the friend is offline";
  int polls = 0;
  ASSERT_TRUE(wait_until(
      [&] {
        // A line in General now and then, for the session to look again.
        if (polls++ % 50 == 0)
          services.chat.push_to_channel(0, [](const auto& p, const auto&) -> error::Result<std::vector<peers::Bytes>> {
            auto record = peers::records::chat_message(p, native::model::ChatMessage{0, 202, "tick"});
            if (!record) return error::fail(record.error());
            return std::vector<peers::Bytes>{std::move(*record)};
          });
        return label(conversation, failed) != nullptr;
      },
      60))
      << shown_texts(conversation).toStdString();
  EXPECT_NE(label(conversation, "are you around?"), nullptr) << "what was written stays";
  EXPECT_GT(transcript_count(program, failed), 0) << "and the channel says it too";
  click_over(window, friends_button);
  ASSERT_TRUE(wait_until([&] { return !program.overlay_open(OverlayKind::Friends); }));

  // Two group invitations: one accepted, then joined from the list; the
  // other declined. Each card goes with its answer.
  services.invite(12);
  services.invite(13);
  ASSERT_TRUE(wait_until([&] { return invitation_card(window, "Char") && invitation_card(window, "Tarsonis"); }))
      << texts();
  click(button(invitation_card(window, "Char"), "Accept"));
  ASSERT_TRUE(wait_until([&] { return !invitation_card(window, "Char"); }));
  click(button(invitation_card(window, "Tarsonis"), "Decline"));
  ASSERT_TRUE(wait_until([&] { return !invitation_card(window, "Tarsonis"); }));
  ASSERT_TRUE(join_through_dialog(program, "", "Char"));
  EXPECT_TRUE(wait_until([&] { return shows_text(window, "Char") && shows_text(window, everyone); })) << texts();
  EXPECT_EQ(button(window, "Tarsonis"), nullptr);

  // Settings: the timestamps switch and a new background, applied at once.
  QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
  ASSERT_TRUE(wait_until([&] { return program.overlay_open(OverlayKind::Settings); }));
  ASSERT_TRUE(wait_until([&] { return shows_text(window, "Aiur Dusk"); })) << texts();
  click_over(window, label(window, "Aiur Dusk"));
  ASSERT_GE(s.assets.chat_backgrounds.size(), 3u);
  EXPECT_TRUE(wait_until([&] {
    return find_view<app::platform::ImageView>(window, "chat background")->image() ==
           s.assets.chat_backgrounds[2].second;
  })) << "the chat shows the chosen scene";
  click_over(window, settings_page_button(window, "Chat"));
  ASSERT_TRUE(wait_until([&] { return shows_text(window, "Show timestamps"); })) << texts();
  auto* mark = find_view<app::platform::ImageView>(window, "Show timestamps check mark");
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(on_screen(mark));
  click_over(window, mark);
  EXPECT_TRUE(wait_until([&] { return !on_screen(mark); })) << "the switch shows off";
  click(button(window, "Done"));
  ASSERT_TRUE(wait_until([&] { return !program.overlay_open(OverlayKind::Settings); }));

  // Closing the second channel's tab leaves it.
  auto* close_tab = [&]() -> QWidget* {
    auto* tab = button(window, "New Player");
    for (auto* b : widgets<app::platform::Button>(window))
      if (on_screen(b) && b->title() == QString(QChar(0x00D7)) && tab && b->tag() == tab->tag()) return b;
    return nullptr;
  }();
  ASSERT_NE(close_tab, nullptr) << texts();
  click(close_tab);
  EXPECT_TRUE(wait_until([&] { return !button(window, "New Player"); }));
  EXPECT_TRUE(services.chat.wait_for_requests("leave", 1, std::chrono::seconds(30)));

  // The service drops the connection: the warning, then RECONNECT signs in
  // again from the stored credentials, without the login page.
  services.chat.drop_connections();
  ASSERT_TRUE(wait_until([&] { return program.overlay_open(OverlayKind::DisconnectWarning); })) << texts();
  EXPECT_TRUE(shows_text(window, "The connection to Battle.net was lost. Reconnect or quit Valtrice.")) << texts();
  const std::size_t page_requests = services.page->requests().size();
  click(button(window, "Reconnect"));
  bool login_seen = false;
  ASSERT_TRUE(wait_until([&] {
    login_seen = login_seen || program.login() != nullptr;
    return shows_text(window, "CONNECTED");
  })) << texts();
  ASSERT_TRUE(wait_until([&] { return !program.overlay_open(OverlayKind::Connection); }));
  EXPECT_FALSE(login_seen);
  EXPECT_EQ(services.page->requests().size(), page_requests);

  // Signing out from the account menu.
  click(program.delegate->account_menu().account_button.get());
  ASSERT_TRUE(wait_until([&] { return button(window, "Sign out") != nullptr; })) << texts();
  click(button(window, "Sign out"));
  EXPECT_TRUE(wait_until([&] { return shows_text(window, "SIGNED OUT"); })) << texts();
}

}  // namespace
