// The settings panel on the launched window: its pages, the chat toggles
// and the transcript, page switches, help bubbles, the background scenes
// across a restart, and the blocked-accounts list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QScrollBar>

#include "app/desktop/shell/construction.hpp"
#include "app/desktop/settings/help_bubble.hpp"
#include "app/desktop/settings/settings_controls.hpp"
#include "chat_window.hpp"
#include "launched.hpp"
#include "test_images.hpp"

namespace {

using namespace app::desktop;
using app::platform::Rect;
using app::platform::View;
using desktop_test::Bare;
using desktop_test::enter;
using desktop_test::Launched;
using desktop_test::LaunchOptions;
using desktop_test::leave;
using desktop_test::settle;
using desktop_test::spin_until;

// Where the switches are kept: what earlier launches stored.
constexpr std::string_view kTimestampsKey = "showChatTimestamps";
// Both names are spelled out here rather than taken from `keys`, so renaming one in the
// application, which would lose the stored choices, makes the checks below fail.
constexpr std::string_view kJoinLeaveKey = "showJoinLeaveNotifications";

// The generated images' resource folder.
std::string resources() {
  // The images folder lies one level below the resource root, hence the step up; absolutePath()
  // folds the ".." away.
  return QDir(QString::fromStdString(desktop_test::images_dir() + "/..")).absolutePath().toStdString();
}

// A signed-in launch with the generated images in place, for the tests that compare scene tiles
// and pictures.
LaunchOptions with_scenes() {
  LaunchOptions o;
  o.resources = resources();
  o.signed_in = true;
  return o;
}

// Searches depth first, testing a child before that child's own subviews, and gives null when no
// button has the key. Keys 2 and 3 are the chat switches, and 10 + i is scene tile i.
HoverButton* hover_button(View* root, int key) {
  for (View* v : root->subviews()) {
    if (auto* b = dynamic_cast<HoverButton*>(v); b && b->key() == key) return b;
    if (HoverButton* found = hover_button(v, key)) return found;
  }
  return nullptr;
}

// The texts of the labels directly in `view`, in order.
std::vector<QString> label_texts(View* view) {
  // Tests index into this list by position, so a label added to a page moves the places they
  // expect, such as texts[3 + i] for scene i.
  std::vector<QString> out;
  for (View* v : view->subviews())
    if (auto* l = dynamic_cast<app::platform::Label*>(v)) out.push_back(l->text());
  return out;
}

// Short names for the panel's parts. It holds just a reference, so the Launched must outlive it.
// The accessors ask the controller or the overlay anew on each call, so a bubble that has come or
// gone is seen at once. The ones that take an index do no bounds check of their own.
struct Panel {
  Launched& w;
  AppDelegateState& s() { return w.state(); }
  SettingsController& c() { return w.settings(); }
  OverlayViews& views() { return w.overlays().views(OverlayKind::Settings); }
  bool open() { return w.open(OverlayKind::Settings); }
  View* page(std::size_t i) { return c().settings_pages[i].data(); }
  SettingsPageButton* page_button(std::size_t i) { return c().settings_page_buttons[i].data(); }
  app::platform::Box* tile(std::size_t i) { return c().background_tiles[i].data(); }
  app::platform::Box* ring(std::size_t i) { return c().background_rings[i].data(); }
  app::platform::ImageView* mark(std::size_t i) { return c().setting_check_marks[i].data(); }
  app::platform::Box* check_box(std::size_t i) { return c().setting_check_boxes[i].data(); }
  View* bubble() { return c().help_bubble.data(); }
  // More than one page can be unhidden during a cross-fade, so tests that switch pages settle
  // before they expect a single index here.
  std::vector<std::size_t> shown_pages() {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < 3; ++i)
      if (!page(i)->hidden()) out.push_back(i);
    return out;
  }
  // The whole modal is searched, hidden pages included, so hover(2), a Chat switch, can be reached
  // while Appearance is shown.
  HoverButton* hover(int key) { return hover_button(views().modal.get(), key); }
  // Only the tag is passed on, so a plain View with a tag can stand in for a page button. That is
  // how tags that name no page are tried.
  void click(View* v) { w.delegate->settings().select_page(v->tag()); }
};

// Nothing in this test opens the panel, so these are the values that building and launching alone
// must leave behind.
TEST(SettingsPanel, BuiltHiddenWithItsThreePages) {
  Launched w(with_scenes());
  Panel p{w};
  ASSERT_TRUE(p.views().overlay);
  EXPECT_FALSE(p.open());
  EXPECT_EQ(p.views().modal->frame(), (Rect{118, 80, 944, 620}));
  EXPECT_EQ(p.shown_pages(), std::vector<std::size_t>{0});
  const char* const names[] = {"Appearance", "Chat", "Privacy"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(p.page(i)->frame(), (Rect{234, 89, 694, 515}));
    EXPECT_EQ(label_texts(p.page(i)).front(), names[i]);
    SettingsPageButton* b = p.page_button(i);
    // y grows upward in these frames, so the buttons go down the panel as i rises: 488, 414, 340.
    // With a height of 64 that leaves 10 points between neighbours.
    EXPECT_EQ(b->frame(), (Rect{28, 488 - 74.0 * double(i), 190, 64}));
    EXPECT_EQ(b->tag(), int(i));
    EXPECT_EQ(b->attributed_title().string(), names[i]);
    // The page shown has the active image and the primary text colour.
    EXPECT_EQ(b->image(), i == 0 ? p.s().assets.button_active : p.s().assets.button_idle);
    const app::platform::Color primary{0.84, 0.88, 0.94, 1};
    const app::platform::Color accent{0.42, 0.76, 0.95, 1};
    EXPECT_EQ(b->attributed_title().runs()[0].color, i == 0 ? primary : accent);
  }

  // Appearance: the eight scenes as tiles in scene order.
  const char* const scenes[] = {"Deep Nebula", "Shakuras Nebula", "Aiur Dusk",  "Swarm Horizon",
                                "Frozen Moon", "Midnight Front",  "Solar Fury", "Last Stand"};
  ASSERT_EQ(p.c().background_tiles.size(), 8u);
  const std::vector<QString> texts = label_texts(p.page(0));
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(p.tile(i)->frame(), background_tile_frame(i));
    // The ring is built with its tile but stays transparent until the tile is hovered or chosen.
    EXPECT_EQ(p.ring(i)->alpha(), 0);
    // Three labels come before the scene names, the page title first, so scene 0 is texts[3] and
    // scene 7 is texts[10].
    EXPECT_EQ(texts[3 + i], scenes[i]);
    EXPECT_EQ(p.hover(10 + int(i))->frame(), background_tile_frame(i));
    EXPECT_EQ(p.tile(i)->border_width(), i == 0 ? 2 : 1) << "no stored index: Deep Nebula is chosen";
  }

  // Chat: both switches on when nothing is stored.
  EXPECT_FALSE(p.mark(0)->hidden());
  EXPECT_FALSE(p.mark(1)->hidden());
  EXPECT_EQ(p.hover(2)->frame(), (Rect{36, 330, 30, 30}));
  EXPECT_EQ(p.hover(3)->frame(), (Rect{36, 282, 30, 30}));
  // The hover area reaches 4 points past the box on each side: 36 + 4 = 40, 282 + 4 = 286 and 30 -
  // 2 * 4 = 22. Box 1 goes with key 3, so a switch's key is its index plus 2.
  EXPECT_EQ(p.check_box(1)->frame(), (Rect{40, 286, 22, 22}));

  // Privacy: the empty list.
  EXPECT_EQ(p.c().privacy_count->text(), "0 blocked");
  View* document = p.c().privacy_list->document_view();
  ASSERT_TRUE(document);
  EXPECT_EQ(document->frame(), (Rect{0, 0, 644, 274}));
  ASSERT_EQ(label_texts(document), std::vector<QString>{"No blocked Battle.net accounts."});
  EXPECT_EQ(document->subviews()[0]->frame(), (Rect{16, 239, 500, 20}));
}

// Calls the controller directly, with a bare view whose tag is the switch's index, and follows the
// change into the stored key, the check mark and the transcript text.
TEST(SettingsPanel, ToggleWritesItsKeyAndRerendersTheTranscript) {
  Launched w;
  Panel p{w};
  // The entry goes straight into the model, so the transcript has to be rendered by hand before
  // its text can show it.
  p.s().model.edit_tabs()->front().transcript.push_back({"1:02 PM", TranscriptBody::Membership{"Bo joined."}});
  w.delegate->chat().render_transcript(false);
  auto text = [&] { return w.delegate->chat().transcript->plain_text(); };
  ASSERT_TRUE(text().contains("1:00 PM"));
  ASSERT_TRUE(text().contains("Bo joined."));

  View sender;
  sender.set_tag(0);
  w.delegate->settings().toggle_chat_setting(&sender);
  EXPECT_FALSE(w.defaults->bool_for_key(kTimestampsKey));
  // This shows that false was really stored under the key, not that the key is simply absent.
  ASSERT_TRUE(w.defaults->has(kTimestampsKey));
  EXPECT_TRUE(p.mark(0)->hidden());
  EXPECT_FALSE(text().contains("1:00 PM")) << "the time stamps went at once";
  EXPECT_TRUE(text().contains("Welcome to Valtrice."));

  sender.set_tag(1);
  w.delegate->settings().toggle_chat_setting(&sender);
  EXPECT_FALSE(w.defaults->bool_for_key(kJoinLeaveKey));
  EXPECT_TRUE(p.mark(1)->hidden());
  EXPECT_FALSE(text().contains("Bo joined."));

  // Any other tag changes nothing.
  w.defaults->remove(kTimestampsKey);
  for (int tag : {int(kChatToggles.size()), -1}) {
    sender.set_tag(tag);
    w.delegate->settings().toggle_chat_setting(&sender);
  }
  EXPECT_FALSE(w.defaults->has(kTimestampsKey));
  // Removing the stored key does not touch the running model, which still has the time stamps off.
  EXPECT_FALSE(p.w.model().transcript_options().show_timestamps);
  EXPECT_TRUE(p.mark(0)->hidden());

  // Back on: written again, mark and time stamps back.
  sender.set_tag(0);
  // With nothing stored a launch has this switch on, yet the toggle ends in true. It flips the
  // value held in the model, which is still off, and not the stored one.
  w.delegate->settings().toggle_chat_setting(&sender);
  EXPECT_TRUE(w.defaults->bool_for_key(kTimestampsKey));
  EXPECT_FALSE(p.mark(0)->hidden());
  EXPECT_TRUE(text().contains("1:00 PM"));
}

// Uses a connected window with a joined channel, where new lines fade in, and presses the panel's
// own buttons. A switch must redraw lines already shown and also end a fade that is under way.
TEST(SettingsPanel, ChatSwitchesRedrawTheChatWindowsTranscriptAtOnceWithoutAFade) {
  using chat::ChatEvent;
  using chat_samples::member;
  chat_window_test::ChatWindow w;
  w.connect();
  w.join(chat_samples::pub(1033), 0);
  w.chat(ChatEvent::MemberJoined{member(5, "Bo#5"), 0});
  w.message(0, member(7, "Ann#1234"), "glhf");
  settle();
  Panel p{w};
  auto lines = [&] {
    // Text that ends in a newline splits into one empty piece too many: "a\nb\n" gives "a", "b"
    // and "". Dropping it makes the size the number of lines.
    QStringList out = w.chat_area().transcript->plain_text().split(QLatin1Char('\n'));
    if (!out.isEmpty() && out.back().isEmpty()) out.pop_back();
    return out;
  };
  // Either sign counts as fading, so the later checks need both the list of fades empty and the
  // timer stopped.
  auto fading = [&] { return !w.chat_area().text_fades().empty() || w.chat_area().fade_timer_active(); };
  ASSERT_EQ(lines().size(), 4);
  // The line still starts with its time stamp here, which depends on the clock, so just its end is
  // compared.
  ASSERT_TRUE(lines()[2].endsWith("Bo joined the channel."));
  ASSERT_TRUE(fading()) << "the newest line is still fading in";

  w.delegate->settings().request_settings();
  p.click(p.page_button(1));
  settle();
  // Pressing the button tests its wiring as well: key 2 must lead to the time stamp switch, and
  // key 3 below to the join and leave switch.
  p.hover(2)->send_action();
  EXPECT_TRUE(w.defaults->has(kTimestampsKey));
  EXPECT_FALSE(w.defaults->bool_for_key(kTimestampsKey));
  EXPECT_EQ(lines(),
            (QStringList{"Welcome to Valtrice.", "Joined General.", "\u2022  Bo joined the channel.", "Ann:  glhf"}));
  EXPECT_FALSE(fading()) << "redrawn whole, the newest line at once";

  p.hover(3)->send_action();
  EXPECT_TRUE(w.defaults->has(kJoinLeaveKey));
  EXPECT_FALSE(w.defaults->bool_for_key(kJoinLeaveKey));
  EXPECT_EQ(lines(), (QStringList{"Welcome to Valtrice.", "Joined General.", "Ann:  glhf"}));
  EXPECT_FALSE(fading());

  // Lines that come later follow the switches.
  w.chat(ChatEvent::MemberLeft{member(5, "Bo#5"), 0});
  w.message(0, member(7, "Ann#1234"), "gg");
  EXPECT_EQ(lines(), (QStringList{"Welcome to Valtrice.", "Joined General.", "Ann:  glhf", "Ann:  gg"}));
}

// How often the transcript shows the settings failure.
int failure_lines(Launched& w) {
  // Counts the fixed start of the message and leaves out the reason, so the same count serves
  // whatever made the write fail.
  return int(w.chat_area().transcript->plain_text().count(QStringLiteral("Settings could not be saved: ")));
}

// Changes that cannot be written are told once, in the window, with the
// reason; they still apply, and what the file place holds is left alone.
TEST(SettingsPanel, SettingsThatCannotBeSavedAreToldOnce) {
  QTemporaryDir dir;
  const QString blocked = dir.filePath("Valtrice.conf");
  // A folder stands at the very path of the settings file, so no write can succeed there. The file
  // inside it would reveal code that cleared the folder away to make room.
  ASSERT_TRUE(QDir().mkpath(blocked));
  QFile kept(blocked + "/kept.txt");
  ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
  kept.write("kept");
  kept.close();
  LaunchOptions options;
  options.settings_file = blocked;
  Launched w(options);
  Panel p{w};
  w.delegate->settings().request_settings();
  p.click(p.page_button(1));
  settle();
  p.hover(2)->send_action();
  // The message is waited for rather than expected as soon as the button's action returns.
  ASSERT_TRUE(spin_until([&] { return failure_lines(w) == 1; }));
  EXPECT_TRUE(w.chat_area().transcript->plain_text().contains(
      "Settings could not be saved: a folder is where the settings file belongs (" + blocked +
      "). Changes apply until Valtrice quits."));
  EXPECT_FALSE(w.model().transcript_options().show_timestamps) << "the change still applies";
  // Two more changes, the second putting the time stamps back on, give the failure further chances
  // to be told again.
  p.hover(3)->send_action();
  p.hover(2)->send_action();
  settle();
  EXPECT_EQ(failure_lines(w), 1) << "told once";
  // The folder must still be a folder with its content intact, which rules out that it was
  // replaced by a settings file.
  EXPECT_TRUE(QFileInfo(blocked).isDir());
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "kept");
}

// A folder that cannot be written: the stored settings stay as they were.
TEST(SettingsPanel, SettingsInAReadOnlyFolderAreKeptAsStored) {
  // Root is not bound by the permission bits, so the write would succeed and the test would have
  // nothing to check.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  QTemporaryDir dir;
  const QString folder = dir.filePath("config");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString file = folder + "/Valtrice.conf";
  {
    // The block ends this writer before the file is read back, so its raw bytes can serve as the
    // reference for the comparison at the end.
    SettingsDefaults stored(file);
    stored.set_bool(kTimestampsKey, true);
    stored.set_string(keys::open_channels, "public:1033");
  }
  QFile before(file);
  ASSERT_TRUE(before.open(QIODevice::ReadOnly));
  const QByteArray stored = before.readAll();
  // The folder keeps its execute bit, without which the file inside could not be opened even for
  // reading. Taking write from the folder stops a new file from being put in place of the old one,
  // and taking it from the file stops writing into it.
  ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner));
  LaunchOptions options;
  options.settings_file = file;
  {
    // This launch ends with its block, before the file is compared, so anything written while the
    // window shuts down is covered too.
    Launched w(options);
    Panel p{w};
    w.delegate->settings().request_settings();
    p.click(p.page_button(1));
    settle();
    p.hover(2)->send_action();
    ASSERT_TRUE(spin_until([&] { return failure_lines(w) == 1; }));
    EXPECT_TRUE(w.chat_area().transcript->plain_text().contains("its folder is read-only"));
  }
  QFile after(file);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), stored);
  // Write permission comes back so that QTemporaryDir can delete the file and the folder when it
  // goes out of scope.
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The launch writes a setting before the window exists: with settings that
// cannot be written from the start, that first failure is told in the
// window, in the transcript the first session keeps (its sign-in rebuilds
// the chat area), once, and later failures are not told again. A folder a
// file stands in the way of fails for anyone; a read-only one for all but
// root, who writes into read-only folders.
TEST(SettingsPanel, SettingsUnwritableFromLaunchAreToldOnceInTheWindow) {
  // `reason` is the text the transcript must contain, and `read_only` picks how the folder is made
  // unusable.
  struct Case {
    const char* reason;
    bool read_only;
  };
  const Case cases[] = {{"its folder cannot be made", false}, {"its folder is read-only", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // Passes over this one case for root and still runs the other, where GTEST_SKIP would end the
    // whole test.
    if (c.read_only && ::geteuid() == 0) continue;
    QTemporaryDir dir;
    const QString folder = dir.filePath("config");
    if (c.read_only) {
      ASSERT_TRUE(QDir().mkpath(folder));
      ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    } else {
      // Opening for writing creates an empty file under the folder's own name, so the folder
      // cannot be made and the settings path below it cannot exist.
      QFile in_the_way(folder);
      ASSERT_TRUE(in_the_way.open(QIODevice::WriteOnly));
    }
    LaunchOptions options;
    options.settings_file = folder + "/Valtrice.conf";
    options.stored = [](Defaults& d) { d.set_double(keys::tooltip_delay, 550.0); };
    {
      Launched w(options);
      // The window's first moments, before the network thread says anything.
      settle();
      // Signing in comes after the first moments have passed, so a message shown before the chat
      // area is rebuilt must still be found, once, after it.
      w.sign_in();
      ASSERT_TRUE(spin_until([&] { return failure_lines(w) == 1; }))
          << w.chat_area().transcript->plain_text().toStdString();
      EXPECT_TRUE(w.chat_area().transcript->plain_text().contains(c.reason));
      Panel p{w};
      w.delegate->settings().request_settings();
      p.click(p.page_button(1));
      settle();
      p.hover(2)->send_action();
      settle();
      EXPECT_FALSE(w.model().transcript_options().show_timestamps) << "the change still applies";
      EXPECT_EQ(failure_lines(w), 1) << "told once";
    }
    // Needed for the read-only case, where the temporary folder could otherwise not be cleaned up.
    // In the other case it merely changes the empty file's permissions.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
}

// Takes the panel through opening, closing and reopening, then tries it against the join panel and
// the account menu.
TEST(SettingsPanel, OpensOnceClosesOnceAndReopensOnItsPage) {
  Launched w(LaunchOptions{.signed_in = true});
  Panel p{w};
  w.delegate->settings().request_settings();
  ASSERT_TRUE(p.open());
  p.click(p.page_button(2));
  settle();
  // "×" and then DONE while the panel fades out: one closing.
  w.delegate->settings().close_settings();
  w.delegate->settings().close_settings();
  // The generation counts closings that were started, so the second call, made while the first
  // still fades, must leave it at 1.
  EXPECT_EQ(p.views().closing_generation, 1u);
  settle();
  EXPECT_FALSE(p.open());
  EXPECT_FALSE(p.c().settings_closing);

  w.delegate->settings().request_settings();
  ASSERT_TRUE(p.open());
  EXPECT_EQ(p.shown_pages(), std::vector<std::size_t>{2}) << "reopens on the page last shown";
  w.delegate->settings().close_settings();
  settle();

  // Refused behind another panel; the account menu's entry closes the menu.
  w.delegate->join().show_join_channel();
  w.delegate->settings().request_settings();
  EXPECT_FALSE(p.open());
  // The join panel has to be gone before the next part, or it would refuse the settings again and
  // hide what the menu entry does.
  w.delegate->join().close_join_channel();
  settle();
  w.delegate->account_menu().toggle();
  // The menu is open at this point, so the entry has two things to do: open the panel and close
  // the menu over it.
  w.delegate->account_menu().open_settings();
  EXPECT_TRUE(p.open());
  settle();
  EXPECT_TRUE(p.w.account_menu().account_menu_overlay->hidden());
}

TEST(SettingsPanel, TwoQuickPageSwitchesEndOnTheSecond) {
  Launched w(LaunchOptions{.signed_in = true});
  Panel p{w};
  w.delegate->settings().show_settings();
  // The second switch comes before the first one's cross-fade ends, which
  // leaves the Appearance page unhidden when the first ending is ignored.
  p.click(p.page_button(1));
  p.click(p.page_button(2));
  // Each switch that is carried out raises the generation by one. A fade that ends can compare its
  // own number with the current one and see that a later switch has overtaken it.
  EXPECT_EQ(p.c().settings_page_generation, 2u);
  settle();
  EXPECT_EQ(p.shown_pages(), std::vector<std::size_t>{2});
  // Hidden pages are checked too: one left part-faded by the overtaken switch would come up dim
  // the next time it is chosen.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(p.page(i)->alpha(), 1);
  EXPECT_EQ(p.page_button(2)->image(), p.s().assets.button_active);

  // The page already shown, or a tag naming none: nothing, the bubble stays.
  p.click(p.page_button(1));
  settle();
  enter(p.hover(2));
  ASSERT_TRUE(p.bubble());
  View stray;
  // The tags are the page now shown, the first one past the last page, and a negative one. The
  // switch just above made the generation 3, and it must stay there.
  for (int tag : {1, 3, -1}) {
    stray.set_tag(tag);
    p.click(&stray);
  }
  EXPECT_EQ(p.c().settings_page_generation, 3u);
  EXPECT_TRUE(p.bubble());
  // A switch removes it.
  p.click(p.page_button(0));
  // The bubble is gone at once, without waiting for the cross-fade to end.
  EXPECT_FALSE(p.bubble());
  settle();
  EXPECT_EQ(p.shown_pages(), std::vector<std::size_t>{0});
}

// Sends enter and leave events to the hover buttons and compares the bubble's place and text and
// the look of the control beneath. Appearance stays the shown page throughout, so the Chat
// switches are hovered while their page is hidden; it is the closed panel that holds a bubble
// back.
TEST(SettingsPanel, HelpBubblesAndHoverLooks) {
  Launched w(with_scenes());
  Panel p{w};
  enter(p.hover(2));
  EXPECT_FALSE(p.bubble()) << "closed panel: no bubble";
  w.delegate->settings().show_settings();
  settle();

  enter(p.hover(2));
  ASSERT_TRUE(p.bubble());
  settle();
  // The bubble is centred on the hovered button's height. The page starts at y 89 and the button's
  // middle is at 330 + 15, which gives 434; less half of the bubble's 94 that is 387. For key 3
  // the same sum is 89 + 282 + 15 - 47 = 339.
  EXPECT_EQ(p.bubble()->frame(), (Rect{542, 387, 380, 94}));
  EXPECT_EQ(
      label_texts(p.bubble()),
      (std::vector<QString>{"Show Timestamps:", "Displays the local receive time beside every transcript entry."}));
  EXPECT_EQ(p.check_box(0)->border_width(), 2);
  ASSERT_TRUE(p.check_box(0)->shadow());
  EXPECT_EQ(p.check_box(0)->shadow()->blur, 7);
  leave(p.hover(2));
  EXPECT_FALSE(p.bubble());
  EXPECT_EQ(p.check_box(0)->border_width(), 1.5);
  // Leaving must undo both parts of the hover look, the thicker border and the shadow.
  EXPECT_FALSE(p.check_box(0)->shadow());

  enter(p.hover(3));
  settle();
  EXPECT_EQ(p.bubble()->frame(), (Rect{542, 339, 380, 94}));

  // Tiles: the first column's bubble on its right, the others' on their left.
  struct Case {
    int key;
    Rect frame;
  };
  // Keys 10 and 11 are neighbours in one row, so their bubbles share y 271 and differ in side; 17
  // is the last tile. No leave event is sent between them, so entering a tile must replace the
  // bubble of the one before.
  for (const Case& c : {Case{10, {414, 271, 380, 94}}, Case{11, {24, 271, 380, 94}}, Case{17, {356, 129, 380, 94}}}) {
    enter(p.hover(c.key));
    settle();
    ASSERT_TRUE(p.bubble());
    EXPECT_EQ(p.bubble()->frame(), c.frame) << c.key;
  }
  EXPECT_EQ(label_texts(p.bubble()), (std::vector<QString>{"Last Stand", "Use this scene beneath chat messages."}));
  // The hover look of a tile that is not chosen, and its end.
  EXPECT_EQ(p.tile(7)->border_width(), 2);
  // A hovered tile gets the same border width as the chosen one, so the fill is what still marks
  // it as not chosen.
  EXPECT_EQ(p.tile(7)->fill(), background_tile_style(false, false).fill);
  // Hovering brings the ring to less than half strength, while choosing a tile flashes it at full
  // strength.
  EXPECT_DOUBLE_EQ(p.ring(7)->alpha(), 0.46);
  leave(p.hover(17));
  settle();
  EXPECT_FALSE(p.bubble());
  EXPECT_EQ(p.ring(7)->alpha(), 0);
  EXPECT_EQ(p.tile(7)->border_width(), 1);
  // Tile 0 is the chosen one and was hovered as well; it keeps its wider border after the pointer
  // has moved on.
  EXPECT_EQ(p.tile(0)->border_width(), 2);

  // Closing takes the bubble with it.
  enter(p.hover(3));
  ASSERT_TRUE(p.bubble());
  w.delegate->settings().close_settings();
  // There is no settle before this check: the bubble goes when closing starts, not when the panel
  // has faded out.
  EXPECT_FALSE(p.bubble());
  EXPECT_FALSE(p.c().help_bubble_shown);
}

// Two launches share one settings file. The first chooses a scene and is destroyed with its block,
// and the second must come up with that scene from what was stored.
TEST(ChatBackgrounds, ChoiceIsStoredShownAndSurvivesARestart) {
  QTemporaryDir dir;
  LaunchOptions options = with_scenes();
  options.settings_file = dir.filePath("Valtrice.conf");
  {
    Launched w(options);
    Panel p{w};
    w.delegate->settings().show_settings();
    // Key 15 is tile 5, since tile keys start at 10, so the stored index must be 5 and the scene
    // Midnight Front.
    p.hover(15)->send_action();
    EXPECT_EQ(w.defaults->integer_for_key(keys::chat_background_index), 5);
    EXPECT_EQ(p.w.chat_area().chat_background->image(), p.s().assets.chat_backgrounds[5].second);
    EXPECT_EQ(p.tile(5)->border_width(), 2);
    EXPECT_EQ(p.tile(5)->fill(), background_tile_style(true, false).fill);
    EXPECT_EQ(p.tile(0)->border_width(), 1);
    // The chosen tile's ring flashes: at once to full, then away.
    EXPECT_EQ(p.ring(5)->alpha(), 1);
    // The fade away is a chained completion: wait for it rather than for a
    // set number of event-loop turns, which a loaded machine may not reach.
    EXPECT_TRUE(spin_until([&] { return p.ring(5)->alpha() == 0; }, 2000));
    // Out-of-range tags name no scene.
    View stray;
    // With eight scenes the last valid tag is 7, so 8 is the first that must be ignored.
    for (int tag : {8, -1}) {
      stray.set_tag(tag);
      w.delegate->settings().select_settings_background(&stray);
    }
    EXPECT_EQ(p.s().chat_background_index, 5u);
  }
  Launched again(options);
  Panel p{again};
  EXPECT_EQ(p.s().chat_background_index, 5u);
  EXPECT_EQ(p.s().assets.chat_backgrounds[5].first, "Midnight Front");
  EXPECT_EQ(p.w.chat_area().chat_background->image(), p.s().assets.chat_backgrounds[5].second);
  EXPECT_EQ(p.tile(5)->border_width(), 2);
  EXPECT_EQ(p.tile(0)->border_width(), 1);
}

TEST(ChatBackgrounds, MissingSceneShiftsTheListAndTheStoredIndexFollows) {
  QTemporaryDir dir;
  const QString backgrounds = dir.filePath("images/backgrounds");
  ASSERT_TRUE(QDir().mkpath(backgrounds));
  for (const auto& [name, file] : background_scenes()) {
    // Leaves out the third scene, so seven pictures load and each scene after it sits one index
    // lower than in the full list.
    if (std::string_view(file) == "aiur-dusk.png") continue;
    ASSERT_TRUE(QFile::copy(QString::fromStdString(desktop_test::images_dir() + "/backgrounds/") + file,
                            backgrounds + "/" + file));
  }
  struct Case {
    int stored;
    std::size_t index;
    const char* shown;
  };
  // The stored number is used as a place in the shortened list. With the full set 5 is Midnight
  // Front and 2 is Aiur Dusk; here they give Solar Fury and Swarm Horizon. 7 is past the last
  // index, 6, so it falls back to 0.
  for (const Case& c : {Case{5, 5, "Solar Fury"}, Case{2, 2, "Swarm Horizon"}, Case{7, 0, "Deep Nebula"}}) {
    LaunchOptions options;
    options.resources = dir.path().toStdString();
    // The callback refers to the loop's `c`, which is still alive because the launch happens
    // within the same turn.
    options.stored = [&](Defaults& d) { d.set_integer(keys::chat_background_index, c.stored); };
    Launched w(options);
    Panel p{w};
    const auto& scenes = p.s().assets.chat_backgrounds;
    ASSERT_EQ(scenes.size(), 7u);
    ASSERT_EQ(p.c().background_tiles.size(), 7u);
    EXPECT_EQ(p.s().chat_background_index, c.index) << c.stored;
    EXPECT_EQ(scenes[c.index].first, c.shown);
    EXPECT_EQ(w.chat_area().chat_background->image(), scenes[c.index].second);
    EXPECT_EQ(p.tile(c.index)->border_width(), 2);
    EXPECT_EQ(label_texts(p.page(0))[3 + 2], "Swarm Horizon") << "the later tiles move up one place";
    // The eighth tile would have key 10 + 7 = 17, and the search gives null when no button has it.
    EXPECT_FALSE(p.hover(17)) << "no eighth tile";
    // Falling back to scene 0 must not write to the settings, so a stored 7 is valid again once
    // the missing picture returns.
    EXPECT_EQ(w.defaults->integer_for_key(keys::chat_background_index), c.stored) << "kept until a choice";
  }
}

// Feeds lists in as network events and reads back the rows built from them, from one account to
// more than fit, one with an overlong name, and none.
TEST(BlockedAccounts, PrivacyPageListsTheLastReportedAccounts) {
  Launched w;
  Panel p{w};
  auto render = [&](std::vector<chat::BlockedAccount> accounts) {
    (void)w.network.events.send(
        app::connection::ClientEvent::Chat{chat::ChatEvent::BlockedAccounts{std::move(accounts)}});
    // The event waits in the queue until the tick handles it. The document view is asked for
    // afterwards, so the rows looked at belong to the new list.
    w.delegate->pump().tick();
    return p.c().privacy_list->document_view();
  };
  View* document = render({{"Zed", std::nullopt, 42}});
  EXPECT_EQ(p.c().privacy_count->text(), "1 blocked");
  EXPECT_EQ(document->frame(), (Rect{0, 0, 644, 274}));
  // One account makes four subviews, which is why seven accounts make 28 further down.
  ASSERT_EQ(document->subviews().size(), 4u);
  EXPECT_EQ(document->subviews()[0]->frame(), (Rect{0, 236, 644, 36}));
  // Without a full name the second label reads "account #42"; with one it gives the name, a dot
  // and the number.
  EXPECT_EQ(label_texts(document), (std::vector<QString>{"Zed", "account #42"}));
  // This piece is centred in its row: 18 high in a row of 36 leaves 9 on either side, and 236 + 9
  // = 245.
  EXPECT_EQ(document->subviews()[2]->frame(), (Rect{330, 245, 278, 18}));

  // Seven rows outgrow the 280-point view; the list starts at its top.
  std::vector<chat::BlockedAccount> seven;
  for (std::uint32_t i = 0; i < 7; ++i) seven.push_back({"User" + std::to_string(i), "Full " + std::to_string(i), i});
  document = render(seven);
  EXPECT_EQ(p.c().privacy_count->text(), "7 blocked");
  EXPECT_EQ(document->frame().height, 286);
  EXPECT_EQ(document->subviews().size(), 28u);
  const std::vector<QString> texts = label_texts(document);
  EXPECT_EQ(texts.front(), "User0");
  EXPECT_EQ(texts[1], QString::fromUtf8("Full 0  \u00B7  #0"));
  EXPECT_EQ(texts.back(), QString::fromUtf8("Full 6  \u00B7  #6"));
  // y counts from the bottom, so the top of the list is the largest offset: a document of 286 less
  // the view's 280 is 6. An offset of 0 would show the last row instead.
  EXPECT_EQ(p.c().privacy_list->visible_rect().y, 6) << "the first row in view";
  EXPECT_FALSE(p.c().privacy_list->scroller()->isHidden());

  // A full name too long for its place is cut so the number stays in view.
  const std::string longest(200, 'W');
  document = render({{"Nocturne", longest, 1180452}});
  const QString detail = label_texts(document)[1];
  EXPECT_TRUE(detail.endsWith(QString::fromUtf8("…  ·  #1180452"))) << detail.toStdString();
  EXPECT_TRUE(detail.startsWith("WWW"));
  // The name alone has 200 characters, so a length below 100 proves that it was shortened rather
  // than just given an ellipsis.
  EXPECT_LT(detail.size(), 100);

  // A new list replaces every row; an empty one shows the empty text.
  document = render({});
  EXPECT_EQ(p.c().privacy_count->text(), "0 blocked");
  EXPECT_EQ(label_texts(document), std::vector<QString>{"No blocked Battle.net accounts."});
}

// Marks one part of the panel as already set, then builds the panel and expects the process to end
// with that part's message. Setting null is enough to use up the one allowed set.
TEST(SettingsPanelDeathTest, EveryPieceIsBuiltOnce) {
  // In this style the child process runs the test program again from its start, instead of going
  // on from a fork of a process that may already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  using Piece = void (*)(AppDelegate&);
  // The lambdas capture nothing, so they convert to the plain function pointer type.
  const std::pair<Piece, const char*> pieces[] = {
      {[](AppDelegate& d) { d.overlays().views(OverlayKind::Settings).overlay.set(nullptr); },
       "settings overlay is built once"},
      {[](AppDelegate& d) { d.overlays().views(OverlayKind::Settings).dimmer.set(nullptr); },
       "settings dimmer is built once"},
      {[](AppDelegate& d) { d.overlays().views(OverlayKind::Settings).modal.set(nullptr); },
       "settings modal is built once"},
      {[](AppDelegate& d) { d.settings().privacy_list.set(nullptr); }, "privacy list is built once"},
      {[](AppDelegate& d) { d.settings().privacy_count.set(nullptr); }, "privacy count is built once"},
  };
  for (const auto& [already, message] : pieces) {
    // The block runs in the child, so the application and the half-built Bare exist only there.
    // The message is matched as a pattern against what the child writes to standard error.
    EXPECT_DEATH(
        {
          desktop_test::app();
          Bare b;
          already(b.delegate);
          b.delegate.settings().build_settings_panel(b.delegate, &b.content);
        },
        message);
  }
}

}  // namespace
